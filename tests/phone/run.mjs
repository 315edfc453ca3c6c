// ctest's entry to the phone suite: says why and exits 77 (ctest's skip) when this machine has no browser
// for it; the programs under test must be built, so their absence is a failure. Then runs the suite in
// this process, whose exit status is the suite's.
import fs from 'node:fs';
import path from 'node:path';

import { buildDir, missingForBrowser } from './world.mjs';

const missing = missingForBrowser();
if (missing) {
  console.log(`SKIPPED: the phone suite needs chromium and playwright-core: ${missing}`);
  process.exit(77);
}
const programs = ['host', 'relay', 'devicesim'].map((p) => path.join(buildDir, p)).filter((p) => !fs.existsSync(p));
if (programs.length) {
  console.error(`the phone suite cannot run: not built: ${programs.join(', ')}`);
  process.exit(1);
}
await import('./phone.test.mjs');
