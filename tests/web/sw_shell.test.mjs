// The shell worker keeps the app's own files for offline starts: its list must name every file the programs
// carry, or an offline start loads a module that is not there.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web');

function carried(dir, prefix = '') {
  return fs.readdirSync(path.join(dir, prefix), {withFileTypes: true}).flatMap((e) =>
    e.isDirectory() ? carried(dir, prefix + e.name + '/') : [prefix + e.name]);
}

test('the shell list is exactly the carried files', () => {
  const source = fs.readFileSync(path.join(web, 'sw.js'), 'utf8');
  const list = source.match(/const SHELL = \[([^\]]*)\]/);
  assert.ok(list, 'sw.js has its SHELL list');
  const shell = [...list[1].matchAll(/'([^']+)'/g)].map((m) => m[1]).filter((p) => p !== './').sort();
  const files = carried(web).filter((p) => p !== 'README.md' && p !== 'sw.js').sort();
  assert.deepEqual(shell, files);
});
