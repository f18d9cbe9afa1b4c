// The browser's store is a few megabytes a site, and the games waiting to be
// sent share it with the player's bests: the outbox is bounded by bytes, never
// takes the bests' room, and what of it can't be read is set aside.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {openGame, servedGame, snapshot, waitForScene} from './support.mjs';

const game = servedGame();
const phone = {viewport: {width: 844, height: 390}, deviceScaleFactor: 2, hasTouch: true, isMobile: true};
// Nothing listens there: every game stays queued.
const nowhere = encodeURIComponent('http://127.0.0.1:9');

// A quota the test sets: localStorage refuses a write that would take the
// site's keys and values past `chars` characters, as a browser's full store.
function setQuota(chars) {
  const real = Storage.prototype.setItem;
  Storage.prototype.setItem = function (name, value) {
    const text = String(value);
    let used = 0;
    for (let i = 0; i < this.length; ++i) {
      const key = this.key(i);
      if (key !== name) used += key.length + (this.getItem(key) ?? '').length;
    }
    if (used + name.length + text.length > chars) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return real.call(this, name, text);
  };
}

// Games queued by an earlier visit, `chars` long each, in the outbox's own
// form; written from a page of the site that doesn't run the game.
async function seedOutbox(page, count, chars, extra = {}) {
  await page.goto(game.server.url + 'manifest.webmanifest');
  await page.evaluate(({count, chars, extra}) => {
    for (let i = 1; i <= count; ++i) {
      const id = `seeded-${String(i).padStart(2, '0')}`;
      const body = JSON.stringify({game: id, player: '00000000-0000-4000-8000-000000000000', mode: 2, score: 1,
        rules: 'x', record: '#'});
      localStorage.setItem('huemunch-outbox:' + id, i + '\n' + body.replace('"#"', '"#' + 'r'.repeat(chars - body.length) + '"'));
    }
    for (const [id, text] of Object.entries(extra)) localStorage.setItem('huemunch-outbox:' + id, text);
  }, {count, chars, extra});
}

// One more waiting game, as long as leaves the store `free` characters short
// of its quota.
async function fillUpTo(page, quota, free) {
  await page.evaluate(({quota, free}) => {
    const used = Object.keys(localStorage).reduce((n, k) => n + k.length + localStorage.getItem(k).length, 0);
    const name = 'huemunch-outbox:filler';
    const body = JSON.stringify({game: 'filler', mode: 2, score: 1, rules: 'x', record: '#'});
    const room = quota - free - used - name.length - '99\n'.length - body.length;
    localStorage.setItem(name, '99\n' + body.replace('"#"', '"#' + 'r'.repeat(room) + '"'));
  }, {quota, free});
}

const outboxOf = (page) => page.evaluate(() => {
  const items = {};
  for (let i = 0; i < localStorage.length; ++i) {
    const key = localStorage.key(i);
    if (key.startsWith('huemunch-outbox:')) items[key.slice('huemunch-outbox:'.length)] = localStorage.getItem(key).length;
  }
  return items;
});

// A Classic game by touch: the finger goes down on the right half and stays,
// so the first candy that isn't orange ends it.
async function playClassic(page) {
  const field = await waitForScene(page, 'ClassicPlay');
  const [w, h] = field.view.screen;
  page.cdp ??= await page.context().newCDPSession(page);
  await page.cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: w * 0.8 / 2, y: h * 0.5 / 2, id: 1}]});
  await waitForScene(page, 'GameOverPanel', 60000);
  await page.cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
}

test('a store full of waiting games: the setting and the best are written, a reload keeps them', async () => {
  const quota = 300000;
  const context = await game.browser.newContext(phone);
  await context.addInitScript(setQuota, quota);
  let page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  await seedOutbox(page, 6, 40000);
  await fillUpTo(page, quota, 2);
  await page.goto(game.server.url + `?scene=ClassicPlay&mode=2&scores=${nowhere}`);
  await waitForScene(page, 'ClassicPlay');
  await page.keyboard.press('KeyM');  // sound off: a stored value
  await page.waitForFunction(() => window.HueMunch.snapshot().settings.sound_off === 1, null, {timeout: 5000});
  assert.equal(await page.evaluate(() => localStorage.getItem('huemunch:sound_off')), '1');
  await playClassic(page);
  const after = await page.waitForFunction(() => {
    const s = window.HueMunch.snapshot();
    return s.scores.queued >= 1 ? s : null;
  }, null, {timeout: 10000}).then((h) => h.jsonValue());
  const best = after.store.classic_high_score;
  assert.equal(await page.evaluate(() => localStorage.getItem('huemunch:classic_high_score')), best > 0 ? String(best) : null);
  assert.deepEqual(page.lines.filter((l) => l.includes('keeping the store in memory')), [], page.lines.join('\n'));
  const used = await page.evaluate(() => Object.keys(localStorage).reduce((n, k) => n + k.length + localStorage.getItem(k).length, 0));
  assert.ok(used <= quota, `${used} characters stored`);
  await page.close();

  page = await openGame(context, game.server.url, `?frame=960x640&scores=${nowhere}`);
  const again = await snapshot(page);
  assert.equal(again.settings.sound_off, 1);
  assert.equal(again.store.classic_high_score, best);
  await context.close();
});

test('the outbox keeps the newest games within its bytes, and sets aside the items it can\'t read', async () => {
  const context = await game.browser.newContext(phone);
  const page = await context.newPage();
  const damaged = {'place-x': 'x\n{"game": "place-x"}', 'place-huge': '1e400\n{"game": "place-huge"}',
    'no-newline': '{"game": "no-newline"}'};
  await seedOutbox(page, 30, 40000, damaged);
  await page.goto(game.server.url + `?scene=ClassicPlay&mode=2&scores=${nowhere}`);
  await playClassic(page);
  const after = await page.waitForFunction(() => {
    const s = window.HueMunch.snapshot();
    return s.scores.queued >= 1 ? s : null;
  }, null, {timeout: 10000}).then((h) => h.jsonValue());
  const kept = await outboxOf(page);
  const seeded = Object.keys(kept).filter((id) => id.startsWith('seeded-')).sort();
  const bytes = Object.values(kept).reduce((n, length) => n + length, 0);
  assert.ok(bytes <= 1 << 20, `${bytes} characters in the outbox`);
  // The oldest went; the newest seeded ones and the new game stayed.
  assert.equal(seeded.at(-1), 'seeded-30');
  assert.ok(seeded.length >= 20 && seeded.length < 30, seeded.join(' '));
  assert.equal(Object.keys(kept).length, seeded.length + 1);
  assert.equal(after.scores.queued, seeded.length + 1);
  // The unreadable ones: out of the outbox, kept aside, counted.
  assert.equal(after.scores.setAside, 3);
  const aside = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('huemunch-outbox-aside:')).sort());
  assert.deepEqual(aside, ['huemunch-outbox-aside:no-newline', 'huemunch-outbox-aside:place-huge', 'huemunch-outbox-aside:place-x']);
  await context.close();
});
