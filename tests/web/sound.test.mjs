// Sound and the keyboard on the page: held keys play as a held finger, the
// first click unlocks the browser's audio, catches are heard (the snapshot
// lists them), and M turns sound off for this visit and the next.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {monster, nodes, openGame, servedGame, snapshot} from './support.mjs';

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
  const audio = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
  // Whether a fresh page may start sound before any gesture is the browser's
  // call, and a loaded headless one sometimes allows it; hold the page to the
  // strict rule, so that the click below is what has to unlock it.
  await page.evaluate(() => Module.SDL2?.audioContext?.suspend());
  assert.equal(await audio(), 'suspended', 'no sound before the player has done anything');
  await page.mouse.click(20, 20);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, {timeout: 5000});

  // The built-in player catches the first candy about 4.4 s in.
  const {heard} = await soundsUntil(page, (s, h) => h.some((n) => n.startsWith('catch-')));
  assert.ok(heard.some((n) => n.startsWith('catch-')), 'heard: ' + heard.join(', '));

  await page.keyboard.press('m');
  const muted = await snapshot(page);
  assert.equal(muted.settings.sound_off, 1);
  const score = (s) => [...nodes(s.root)].find((n) => /^Score : /.test(n.text ?? ''))?.text;
  const before = score(muted);
  const quiet = await soundsUntil(page, (s) => score(s) !== before);
  assert.notEqual(score(quiet.snap), before, 'a catch while muted');
  assert.deepEqual(quiet.heard, []);

  // The choice is kept in the page's store.
  const next = await openGame(context, game.server.url, '?frame=960x640&scene=ClassicPlay&autoplay');
  const again = await soundsUntil(next, (s) => score(s) !== 'Score : 0');
  assert.equal(again.snap.settings.sound_off, 1);
  assert.deepEqual(again.heard, []);
  await context.close();
});
