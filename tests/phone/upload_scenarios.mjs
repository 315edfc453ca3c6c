// Sending a file from the phone to the device it watches: it lands in the device's Download folder byte for
// byte, and the panel shows the transfer finished and the file listed.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { waitUntil } from './children.mjs';
import { byTestId, maxProgress, readAndCloseNotice, trackProgress } from './phone_steps.mjs';
import { serialOf } from './world.mjs';

export function uploadScenarios(test, session) {
  const { world } = session;

  test('a file set on the file panel lands in the device\'s Download folder with the same bytes', async () => {
    const page = await session.watching();
    const name = '手機上傳 e2e.bin';
    const bytes = crypto.randomBytes(384 * 1024);
    await byTestId(page, 'files').tap();
    await trackProgress(page);
    await byTestId(page, 'push-input').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });

    const where = `/sdcard/Download/${name}`;
    await waitUntil(async () => (await world.simDevice(0)).files.some((f) => f.path === where && f.size === bytes.length), {
      what: `${where} of ${bytes.length} bytes on the device`,
      children: world.children(),
    }).catch(async (e) => {
      throw new Error(`${e.message}; the device holds ${JSON.stringify((await world.simDevice(0)).files)}`);
    });
    const copy = path.join(world.dir, 'pulled.bin');
    const pulled = await world.adb(['-s', serialOf(0), 'pull', where, copy]);
    assert.equal(pulled.code, 0, pulled.out.toString());
    assert.ok(fs.readFileSync(copy).equals(bytes), 'the bytes on the device differ from the file sent');

    await waitUntil(async () => (await maxProgress(page)) >= 1, { what: 'the progress at 1', timeoutMs: 5000 });
    await page.locator(`[data-testid="file"][data-name="${name}"]`).waitFor({ timeout: 10000 });

    assert.equal(await readAndCloseNotice(page), `已傳到裝置：${where}`);
    // Closed again, the panel gives the picture back to the fingers.
    const panel = page.getByRole('dialog');
    await panel.getByRole('button', { name: '取消', exact: true }).tap();
    await panel.waitFor({ state: 'hidden' });
  });
}
