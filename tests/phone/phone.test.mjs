// The phone client end to end in headless chromium, through the relay as a new user meets it: one
// simulator, relay, host and browser for the whole suite, the scenarios in order (later ones start from the
// phones earlier ones left). Run by run.mjs (ctest phone_e2e), or by hand:
//   node --test --test-concurrency=1 tests/phone/phone.test.mjs
// CORVANE_BUILD_DIR picks the build (default build/); CORVANE_PHONE_WEB_DIR has the relay serve that
// folder instead of the client it carries.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import { World } from './world.mjs';
import { Session, keepEvidence, shotsDir } from './session.mjs';
import { wallScenarios } from './wall_scenarios.mjs';
import { reconnectScenarios, watchScenarios } from './watch_scenarios.mjs';
import { inputScenarios } from './input_scenarios.mjs';
import { uploadScenarios } from './upload_scenarios.mjs';
import { roleScenarios } from './role_scenarios.mjs';
import { deskScenarios } from './desk_scenarios.mjs';

const suiteLimitMs = 10 * 60 * 1000;
const world = new World({ desktop: true });
const session = new Session(world);
let failures = 0;

// A suite past its limit ends here, its children with it, well before ctest's own limit would kill node
// and leave them behind.
const watchdog = setTimeout(() => {
  console.error(`the phone suite ran past ${suiteLimitMs / 60000} minutes; ending it`);
  process.exit(1);
}, suiteLimitMs);
watchdog.unref();

const scenario = (name, fn) =>
  test(name, { timeout: 120000 }, async () => {
    try {
      await fn();
    } catch (e) {
      failures++;
      const evidence = await keepEvidence(session, name).catch((x) => `no evidence: ${x.message}`);
      e.message += `\n${evidence}`;
      throw e;
    }
  });

before(async () => {
  // A failure's screenshots are for the run that made them.
  fs.rmSync(shotsDir, { recursive: true, force: true });
  await world.start();
}, { timeout: 120000 });
after(async () => {
  await world.stop({ keepFiles: failures > 0 });
  if (failures > 0) console.error(`the programs' files are kept in ${world.dir}`);
});

wallScenarios(scenario, session);
watchScenarios(scenario, session);
inputScenarios(scenario, session);
uploadScenarios(scenario, session);
roleScenarios(scenario, session);
reconnectScenarios(scenario, session);
deskScenarios(scenario, session);

scenario('no phone page threw a script error', () => {
  const thrown = world.pages.flatMap((p) => p.errors.map((e) => `${p.url()}: ${e}`));
  assert.deepEqual(thrown, []);
});
