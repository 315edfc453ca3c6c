// What the suite's scenarios share: the World, and the phones that earlier scenarios leave in a state later
// ones start from. Each such phone is made once, on first use; when making it failed, every scenario that
// needs it fails with that same error instead of a confusing one of its own.
import fs from 'node:fs';
import path from 'node:path';

import { buildDir } from './world.mjs';
import { byTestId, pair, signIn, watch } from './phone_steps.mjs';

export const account = { name: 'mei@example.com', password: 'moon-cake 8' };

export const shotsDir = path.join(buildDir, 'phone-shots');

const once = (make) => {
  let made;
  return () => (made ??= make());
};

export class Session {
  constructor(world) {
    this.world = world;
    // The phone paired with a "可以操作" code, on the PC's wall.
    this.controlPhone = once(async () => {
      const page = await world.phone();
      await pair(world, page, await world.shareCode('可以操作'));
      return page;
    });
    // The same phone watching device 0.
    this.watching = once(async () => {
      const page = await this.controlPhone();
      await watch(page, 0);
      return page;
    });
    // A second phone, paired with a "只能看" code, on the wall.
    this.viewPhone = once(async () => {
      const page = await world.phone();
      await pair(world, page, await world.shareCode('只能看'));
      return page;
    });
    // The account made with the relay program and the PC bound to it, by its owner code, on a phone that
    // signs in on the relay's bind address.
    this.boundAccount = once(async () => {
      const added = await world.addAccount(account.name, account.password);
      if (added.code !== 0) throw new Error(`relay account add: ${added.code} ${added.out}`);
      const page = await world.phone();
      await page.goto(world.relayUrl(`/web/#bind=${await world.ownerCode()}`));
      await signIn(page, account.name, account.password);
      const notice = byTestId(page, 'notice').filter({ hasText: '已綁定' });
      await notice.waitFor();
      const text = (await notice.innerText()).trim();
      if (text !== `已綁定：${world.pcName}`) throw new Error(`the bind page says "${text}"`);
      await page.context().close();
    });
    // A phone nobody used before, signed in to that account on the relay's start page.
    this.accountPhone = once(async () => {
      await this.boundAccount();
      const page = await world.phone();
      await page.goto(world.relayUrl('/'));
      await signIn(page, account.name, account.password);
      return page;
    });
  }

  // A screenshot of the phone as it is now, at the phone's own pixel density, and a copy at one pixel per
  // CSS pixel for the documentation.
  async shoot(page, name) {
    fs.mkdirSync(shotsDir, { recursive: true });
    await page.screenshot({ path: path.join(shotsDir, `${name}.png`) });
    await page.screenshot({ path: path.join(shotsDir, `phone-${name}.png`), scale: 'css' });
  }
}

// What a failed scenario leaves for whoever reads the failure: a screenshot of every phone still open, its
// address, script errors and text, and the programs' last log lines.
export async function keepEvidence(session, name) {
  fs.mkdirSync(shotsDir, { recursive: true });
  const slug = name.replace(/[^a-z0-9]+/gi, '-').slice(0, 40);
  const lines = [];
  let n = 0;
  for (const page of session.world.pages) {
    if (page.isClosed()) continue;
    const file = path.join(shotsDir, `failed-${slug}-${++n}.png`);
    await page.screenshot({ path: file }).catch(() => {});
    const text = await page.locator('body').innerText({ timeout: 1000 }).catch(() => '');
    lines.push(`phone ${n}: ${page.url()} (${file})`, `  script errors: ${JSON.stringify(page.errors)}`,
               `  text: ${text.replace(/\s+/g, ' ').slice(0, 400)}`);
  }
  for (const child of session.world.children()) lines.push(`--- ${child.name} (${child.logFile}):`, child.logTail(15));
  return lines.join('\n');
}
