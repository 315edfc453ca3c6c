// Drives headless Chromium through one page as a person would, for the C++ tests.
//
//   node page_check.js URL STEPS
//
// STEPS is a JSON array run in order; each step is an object with one action:
//   {"open": URL}                      load another page
//   {"click": TEXT}                    press the button whose text is TEXT
//   {"fill": SELECTOR, "value": TEXT}  type TEXT into a field
//   {"waitText": TEXT}                 wait until the page shows TEXT
//   {"text": SELECTOR}                 add the element's visible text to "texts"
// Confirmation dialogs are accepted. One JSON line goes to standard output:
//   {"ok":true,"url":…,"texts":[…],"errors":[…]}  or  {"ok":false,"step":N,"error":…,"url":…,"page":…,…}
// where "errors" are the page's uncaught script errors and "page" its text when a step failed.
'use strict';

const { chromium } = require('playwright-core');

const stepTimeoutMs = Number(process.env.PAGE_CHECK_STEP_MS || 10000);

async function runStep(page, step, texts) {
  if ('open' in step) return page.goto(step.open);
  if ('click' in step) return page.getByRole('button', { name: step.click, exact: true }).click();
  if ('fill' in step) return page.locator(step.fill).fill(String(step.value ?? ''));
  if ('waitText' in step) return page.locator('body', { hasText: step.waitText }).waitFor();
  if ('text' in step) return texts.push(await page.locator(step.text).first().innerText());
  throw new Error('unknown step ' + JSON.stringify(step));
}

async function main() {
  const [url, stepsJson] = process.argv.slice(2);
  if (!url) throw new Error('usage: node page_check.js URL [STEPS]');
  const steps = JSON.parse(stepsJson || '[]');
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox'],
  });
  const out = { ok: true, url: '', texts: [], errors: [] };
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(stepTimeoutMs);
    page.on('pageerror', (e) => out.errors.push(String(e.message || e)));
    page.on('dialog', (d) => d.accept());
    await page.goto(url);
    for (let i = 0; i < steps.length; ++i) {
      try {
        await runStep(page, steps[i], out.texts);
      } catch (e) {
        Object.assign(out, { ok: false, step: i, error: String(e.message || e).split('\n')[0] });
        out.page = await page.locator('body').innerText().catch(() => '');
        break;
      }
    }
    out.url = page.url();
  } finally {
    await browser.close();
  }
  return out;
}

main().then(
  (out) => {
    process.stdout.write(JSON.stringify(out) + '\n');
    process.exitCode = out.ok ? 0 : 1;
  },
  (e) => {
    process.stdout.write(JSON.stringify({ ok: false, error: String(e.message || e).split('\n')[0] }) + '\n');
    process.exitCode = 2;
  });
