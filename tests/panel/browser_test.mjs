// The panel's page in headless Chromium (Debian's, driven by playwright-core):
// it loads with nothing from outside, the live counter moves, a write from
// the page comes back, a trend gets points, filter and sort work, the trace
// fills and pauses, quality turns bad and good again as the simulator goes
// and comes back, and a wrong token is refused. Each host and simulator
// listens on a loopback port it picks and is stopped by its pid.
// Usage: node browser_test.mjs XGT_HOST XGT_SIM VARS_FILE OUT_DIR WEB_DIR
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [hostBin, simBin, varsFile, outDir, webDir] = process.argv.slice(2);
// playwright-core as web/package-lock.json pins it.
const { chromium } = createRequire(resolve(webDir, 'package.json'))('playwright-core');
mkdirSync(outDir, { recursive: true });
const started = [];

// Starts a program and waits for a line of its output matching re.
function run(bin, args, re, stream) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    started.push(child);
    let text = '';
    child.said = () => text;
    const bound = setTimeout(() => reject(new Error(bin + ' said nothing matching ' + re + ': ' + text)), 30000);
    const watch = (chunk) => {
      text += chunk;
      const m = re.exec(text);
      if (m) { clearTimeout(bound); resolve({ child, m }); }
    };
    child[stream].on('data', watch);
    // All it says afterwards is kept too, for a failure's message.
    const other = stream === 'stderr' ? 'stdout' : 'stderr';
    child[other].on('data', (chunk) => { if (text.length < 200000) text += chunk; });
    child.on('exit', (code) => reject(new Error(bin + ' ended (' + code + '): ' + text)));
  });
}

// SIGTERM to its pid; resolves to its exit status.
function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    child.once('exit', (code) => resolve(code));
    process.kill(child.pid, 'SIGTERM');
  });
}

// A host stops cleanly, which a sanitizer's report would spoil.
async function stopHost(h) {
  const code = await stop(h.child);
  assert(code === 0, 'xgt-host ended with status ' + code + ':\n' + h.child.said().slice(-20000));
}

async function host(args, port = 0) {
  const { child, m } = await run(hostBin, ['--vars', varsFile, '--plain', '--http', '127.0.0.1:' + port, ...args],
    /panel on (http:\/\/127\.0\.0\.1:\d+)\//, 'stderr');
  return { child, base: m[1] };
}

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, true]);
    console.log('ok   ' + name);
  } catch (e) {
    results.push([name, false]);
    console.log('FAIL ' + name + ': ' + (e && e.stack || e));
  }
}

function assert(cond, what) { if (!cond) throw new Error(what); }

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});

// A page that may reach its own origin only; anything else is noted and stopped.
async function openPage(base) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const outside = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(base + '/')) return route.continue();
    outside.push(url);
    return route.abort();
  });
  page.outside = outside;
  await page.goto(base + '/');
  return page;
}

const cellOf = (page, name, cls) => page.locator(`tr[data-name="${name}"] td.${cls}`);

try {
  const h = await host(['--sim', '--http-writes']);
  const page = await openPage(h.base);

  await check('the page loads with nothing from outside and the counter moves', async () => {
    const counter = cellOf(page, 'counter', 'value');
    await counter.waitFor();
    const first = await counter.textContent();
    await page.waitForFunction((f) => document.querySelector('tr[data-name="counter"] td.value').textContent !== f, first);
    await page.waitForSelector('#link.up');
    assert(page.outside.length === 0, 'asked outside: ' + page.outside.join(', '));
    await page.screenshot({ path: join(outDir, 'panel.png'), fullPage: true });
  });

  await check('a word written from the page is accepted and read back', async () => {
    const row = page.locator('tr[data-name="setpoint"]');
    await row.locator('input.value-in').fill('4321');
    await row.locator('input.value-in').press('Enter');
    await row.locator('.outcome.ok-text', { hasText: 'accepted' }).waitFor();
    await page.waitForFunction(() => document.querySelector('tr[data-name="setpoint"] td.value').textContent === '4321');
    await row.locator('input.value-in').fill('70000');
    await row.locator('input.value-in').press('Enter');
    await row.locator('.outcome.bad-text', { hasText: 'bad value' }).waitFor();
  });

  await check('a bit toggled from the page is accepted and read back', async () => {
    const row = page.locator('tr[data-name="motor_on"]');
    await row.locator('button.toggle').click();
    await row.locator('.outcome.ok-text', { hasText: 'accepted' }).waitFor();
    await page.waitForFunction(() => document.querySelector('tr[data-name="motor_on"] td.value').textContent === '1');
  });

  await check('a trend of the counter gets points', async () => {
    await page.locator('tr[data-name="counter"] input.trend').check();
    await page.waitForFunction(() => Number(document.getElementById('chart').dataset.points) >= 5);
    assert(await page.locator('#chart canvas').count() > 0, 'no chart drawn');
    await page.screenshot({ path: join(outDir, 'trend.png'), fullPage: true });
  });

  await check('the filter and the sort order rows', async () => {
    await page.fill('#filter', 'wa');
    await page.waitForFunction(() => [...document.querySelectorAll('#vars tbody tr')].filter((r) => !r.hidden).length === 1);
    assert(await page.locator('#vars tbody tr:not([hidden])').getAttribute('data-name') === 'wave', 'filter');
    await page.fill('#filter', '');
    await page.click('th[data-sort="name"]');
    assert(await page.locator('#vars tbody tr').first().getAttribute('data-name') === 'alarms', 'ascending');
    await page.click('th[data-sort="name"]');
    assert(await page.locator('#vars tbody tr').first().getAttribute('data-name') === 'wave', 'descending');
  });

  await check('the trace shows decoded frames and pauses', async () => {
    await page.waitForFunction(() => /<< 06 .*result 1 accepted/.test(document.getElementById('trace').textContent));
    assert(/>> 02 .*read area/.test(await page.textContent('#trace')), 'no decoded frame');
    await page.click('#pause');
    const held = await page.textContent('#trace');
    // Two of its polls go by (a second each) while paused.
    await page.waitForTimeout(2500);
    assert(await page.textContent('#trace') === held, 'the trace moved while paused');
    await page.click('#pause');
  });
  await check('a dropped event stream resumes by itself', async () => {
    const port = new URL(h.base).port;
    await stopHost(h);
    await page.locator('#conn', { hasText: 'reconnecting' }).waitFor();
    const again = await host(['--sim', '--http-writes'], port);
    h.child = again.child;
    await page.locator('#conn', { hasText: 'live' }).waitFor();
    // The new host's counter starts again from its own beginning.
    const now = await cellOf(page, 'counter', 'value').textContent();
    await page.waitForFunction((f) => document.querySelector('tr[data-name="counter"] td.value').textContent !== f, now);
  });
  await page.context().close();
  await check('the host stops cleanly', () => stopHost(h));

  await check('quality turns bad when the simulator stops and good when it is back', async () => {
    const sim = await run(simBin, ['--tcp', '0'], /tcp 127\.0\.0\.1:(\d+)/, 'stdout');
    const port = sim.m[1];
    const t = await host(['--tcp', '127.0.0.1:' + port, '--timeout-ms', '100']);
    const p = await openPage(t.base);
    const quality = (q) => p.waitForFunction((want) => document.querySelector('tr[data-name="counter"]')?.dataset.quality === want, q);
    await quality('good');
    await stop(sim.child);
    await quality('bad');
    await p.screenshot({ path: join(outDir, 'bad.png'), fullPage: true });
    await run(simBin, ['--tcp', port], /tcp 127\.0\.0\.1:\d+/, 'stdout');
    await quality('good');
    await p.context().close();
    await stopHost(t);
  });

  await check('a wrong token is refused and the right one opens the page', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'xgt-panel-'));
    writeFileSync(join(dir, 'token'), 'right-token\n');
    const t = await host(['--sim', '--http-token-file', join(dir, 'token')]);
    const p = await openPage(t.base);
    await p.locator('#login:not([hidden])').waitFor();
    await p.fill('#token', 'wrong-token');
    await p.click('#login-form button');
    await p.locator('#login-error', { hasText: 'token refused' }).waitFor();
    await p.screenshot({ path: join(outDir, 'login.png') });
    assert(await p.locator('#vars tbody tr').count() === 0, 'rows shown with a wrong token');
    await p.fill('#token', 'right-token');
    await p.click('#login-form button');
    await cellOf(p, 'counter', 'value').waitFor();
    assert(await p.locator('#login').isHidden(), 'login still shown');
    await p.context().close();
    await stopHost(t);
  });
} finally {
  await browser.close();
  for (const c of started) await stop(c);
}

const failed = results.filter((r) => !r[1]).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
