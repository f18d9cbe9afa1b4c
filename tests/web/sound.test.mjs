// Sound and the keyboard on the page: held keys play as a held finger, the
// first click unlocks the browser's audio, catches are heard (the snapshot
// lists them, and the browser's mixer starts them), a button tapped before
// the sounds are in is not heard late, and M turns sound off for this visit
// and the next.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {button, clientPoints, monster, nodes, openGame, screenPoint, servedGame, snapshot, waitForScene} from './support.mjs';

// The browser's own rule, as a player's browser has it: no sound before a
// gesture on the page.
const game = servedGame({launchArgs: ['--autoplay-policy=document-user-activation-required']});

test('the sounds come after the first frame and are then loaded', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, serviceWorkers: 'block'});
  const before = (await game.server.requests()).length;
  const page = await openGame(context, game.server.url, '?frame=960x640');
  await page.waitForFunction(() => window.HueMunch.stats.soundsAt !== null, null, {timeout: 10000});
  const stats = await page.evaluate(() => window.HueMunch.stats);
  assert.ok(stats.soundsAt >= stats.firstFrameAt);
  const order = (await game.server.requests()).slice(before).map((r) => r.path);
  assert.ok(order.indexOf('/sounds.data') > order.indexOf('/huemunch.wasm'), order.join(' '));
  const files = await page.evaluate(() => FS.readdir('/resources/sounds'));
  assert.ok(files.includes('button.wav') && files.includes('game-over.wav'), files.join(' '));
  assert.deepEqual(page.lines.filter((l) => /sounds could not be loaded|no sound/.test(l)), []);
  await context.close();
});

const monsterTag = (snap) => monster(snap)?.tag;

// How many sounds the browser's mixer has started.
const started = (page) => page.evaluate(() => Module.pageMixer?.started ?? 0);

// Whether a fresh page may start sound before any gesture is the browser's
// call, and a loaded headless one sometimes allows it; the page is held to
// the strict rule, so that the player's first gesture is what has to unlock it.
const holdToTheStrictRule = (page) => page.evaluate(() => Module.pageMixer?.context?.suspend());

// Clicks the button showing `picture` on the running screen.
async function clickButton(page, picture) {
  const snap = await snapshot(page);
  const [at] = await clientPoints(page, [screenPoint(snap, button(snap, picture))]);
  await page.mouse.click(at.x, at.y);
}

test('the first tap that makes a sound is heard; one made before the sounds are in is not heard late', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}, serviceWorkers: 'block'});
  // The sounds are in before the player's first gesture: it unlocks the
  // browser's audio and is heard itself.
  let page = await openGame(context, game.server.url, '?frame=960x640');
  await holdToTheStrictRule(page);
  await page.waitForFunction(() => window.HueMunch.stats.soundsAt !== null, null, {timeout: 10000});
  assert.equal(await started(page), 0);
  await clickButton(page, 'play.png');
  await page.waitForFunction(() => Module.pageMixer.started === 1, null, {timeout: 3000});
  await waitForScene(page, 'MainPlayScene');
  await page.close();

  // Tapped while the sounds are still on their way: the game asks for the
  // button's sound (the snapshot lists it), the player hears nothing then,
  // nor seconds later when the sounds arrive; the next tap is heard.
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await context.route('**/sounds.data*', async (route) => {
    await released;
    await route.continue().catch(() => {});
  });
  page = await openGame(context, game.server.url, '?frame=960x640');
  await holdToTheStrictRule(page);
  await clickButton(page, 'play.png');
  const {heard} = await soundsUntil(page, (s) => s.scene === 'MainPlayScene', 5000);
  assert.ok(heard.includes('button'), 'asked: ' + heard.join(', '));
  release();
  await page.waitForFunction(() => window.HueMunch.stats.soundsAt !== null, null, {timeout: 10000});
  await page.waitForTimeout(500);
  assert.equal(await started(page), 0, 'a sound asked before it arrived was played late');
  await clickButton(page, 'classic.png');
  await page.waitForFunction(() => Module.pageMixer.started === 1, null, {timeout: 3000});
  assert.deepEqual(page.lines.filter((l) => /sounds could not be loaded|no sound|could not be decoded|pageerror/.test(l)), []);
  await context.close();
});

// Snapshots until `done` holds for one; the sounds of all of them, in order.
async function soundsUntil(page, done, timeout = 15000) {
  const heard = [];
  const until = Date.now() + timeout;
  for (;;) {
    const snap = await snapshot(page);
    heard.push(...snap.sounds);
    if (done(snap, heard) || Date.now() > until) return {snap, heard};
    await page.waitForTimeout(100);
  }
}

async function expectMonster(page, tag, why) {
  const {snap} = await soundsUntil(page, (s) => monsterTag(s) === tag, 3000);
  assert.equal(monsterTag(snap), tag, why);
}

test('held keys set the monster colour, the later key winning', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  // Casual: its three lives keep the field running through the whole check
  // on a loaded machine, where a Classic game may already have ended.
  const page = await openGame(context, game.server.url, '?frame=960x640&scene=CasualPlay&mode=3');
  await expectMonster(page, 1, 'at the start');
  await page.keyboard.down('ArrowLeft');
  await expectMonster(page, 2, 'Left held');
  await page.keyboard.down('d');
  await expectMonster(page, 3, 'D held over Left');
  await page.keyboard.up('d');
  await expectMonster(page, 2, 'D let go, Left still held');
  await page.keyboard.up('ArrowLeft');
  await expectMonster(page, 1, 'nothing held');
  await page.keyboard.down('a');
  await expectMonster(page, 2, 'A held');
  await page.keyboard.up('a');
  await expectMonster(page, 1, 'A let go');
  await context.close();
});

test('the first click unlocks sound, a catch is heard, M silences it for the next visit too', async () => {
  const context = await game.browser.newContext({viewport: {width: 960, height: 640}});
  const page = await openGame(context, game.server.url, '?frame=960x640&scene=ClassicPlay&autoplay');
  const audio = () => page.evaluate(() => Module.pageMixer?.context?.state ?? 'none');
  await holdToTheStrictRule(page);
  assert.equal(await audio(), 'suspended', 'no sound before the player has done anything');
  await page.waitForFunction(() => window.HueMunch.stats.soundsAt !== null, null, {timeout: 10000});
  await page.mouse.click(20, 20);
  await page.waitForFunction(() => Module.pageMixer.context.state === 'running', null, {timeout: 5000});

  // The built-in player catches the first candy about 4.4 s in.
  const {heard} = await soundsUntil(page, (s, h) => h.some((n) => n.startsWith('catch-')));
  assert.ok(heard.some((n) => n.startsWith('catch-')), 'heard: ' + heard.join(', '));
  assert.ok(await started(page) > 0, 'the browser played none of them');

  await page.keyboard.press('m');
  const muted = await snapshot(page);
  assert.equal(muted.settings.sound_off, 1);
  const score = (s) => [...nodes(s.root)].find((n) => /^Score : /.test(n.text ?? ''))?.text;
  const before = score(muted);
  const quiet = await soundsUntil(page, (s) => score(s) !== before);
  assert.notEqual(score(quiet.snap), before, 'a catch while muted');
  assert.deepEqual(quiet.heard, []);
  const mutedStarts = await started(page);
  await page.waitForTimeout(1500);
  assert.equal(await started(page), mutedStarts, 'the browser played sounds while muted');

  // The choice is kept in the page's store.
  const next = await openGame(context, game.server.url, '?frame=960x640&scene=ClassicPlay&autoplay');
  const again = await soundsUntil(next, (s) => score(s) !== 'Score : 0');
  assert.equal(again.snap.settings.sound_off, 1);
  assert.deepEqual(again.heard, []);
  await context.close();
});
