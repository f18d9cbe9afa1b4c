// Which of the game's files are fetched when, and what the page does when
// one can't be had.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {Loader, retrying, screensByTaps} from '../../../src/platform/web/page/loading.mjs';
import {FirstFrameBytes, WaitingBar} from '../../../src/platform/web/page/progress.mjs';
import {element, runningGame} from './fakes.mjs';

// As the build writes it (index.html's HUEMUNCH_NEXT).
const next = {
  CasualPlay: [], ClassicPlay: [], FirstScreen: ['ClassicPlay'], GameOverPanel: ['MainMenuScene'], GamePlayScene: [],
  LeaderBoardMainPlay: ['LeaderboardPanel'], LeaderboardPanel: ['MainMenuScene'], LevelScene: ['QuickRunFirstScreen'],
  MainMenuScene: ['LeaderBoardMainPlay', 'MainPlayScene', 'ScoresMainPlay'],
  MainPlayScene: ['CasualPlay', 'FirstScreen', 'LevelScene'], PopupLayer: ['GamePlayScene'],
  QuickRunFirstScreen: ['GamePlayScene'], ScoresMainPlay: ['GameOverPanel'], ShowAd: ['GameOverPanel'],
};

test('the screens by taps from the first: each once, at the fewest taps', () => {
  for (const [from, rings] of [
    ['MainMenuScene', [['LeaderBoardMainPlay', 'MainPlayScene', 'ScoresMainPlay'],
                       ['LeaderboardPanel', 'CasualPlay', 'FirstScreen', 'LevelScene', 'GameOverPanel'],
                       ['ClassicPlay', 'QuickRunFirstScreen'], ['GamePlayScene']]],
    // Back to the menu and on from there.
    ['GameOverPanel', [['MainMenuScene'], ['LeaderBoardMainPlay', 'MainPlayScene', 'ScoresMainPlay'],
                       ['LeaderboardPanel', 'CasualPlay', 'FirstScreen', 'LevelScene'],
                       ['ClassicPlay', 'QuickRunFirstScreen'], ['GamePlayScene']]],
    ['GamePlayScene', []],
    ['NoSuchScene', []],
  ]) assert.deepEqual(screensByTaps(next, from), rings, from);
});

test('what fails is tried again, a little later each time, up to 15 s apart', async (t) => {
  t.mock.timers.enable({apis: ['setTimeout']});
  const said = [];
  let tries = 0;
  const got = retrying(() => (++tries < 8 ? Promise.reject(new Error('could not load x')) : Promise.resolve('x')),
                       {warn: (line) => said.push(line)});
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const triesAt = [];
  for (const wait of [0, 999, 1, 2000, 4000, 8000, 14999, 1, 15000, 15000]) {
    t.mock.timers.tick(wait);
    await settle();
    triesAt.push(tries);
  }
  assert.deepEqual(triesAt, [1, 1, 2, 3, 4, 5, 5, 6, 7, 8]);
  assert.equal(await got, 'x');
  assert.deepEqual(said.map((l) => l.replace('huemunch: could not load x; trying again in ', '')),
                   ['1 s', '2 s', '4 s', '8 s', '15 s', '15 s', '15 s']);
});

// The site's files, answered at once unless held; `missing` ones fail.
function fakeSite({missing = [], held = []} = {}) {
  const index = (folder, names) => ({files: names.map((n, i) => ({path: folder + '/' + n, size: 10, offset: 10 * i, width: 5}))});
  const content = {
    'hd1.json': index('hd1', ['menu.png', 'modes.png', 'levels.png', 'other.png']),
    'hd2.json': index('hd2', ['menu.png', 'modes.png']),
    'fonts.json': {files: [{path: 'fonts/a.ttf', offset: 0, size: 4}]},
    'sounds.json': {files: [{path: 'sounds/a.ogg', offset: 0, size: 4}]},
  };
  const asked = [];
  const written = [];
  const waiting = new Map();  // name -> release
  const answer = (url) => {
    const name = url.replace(/\?v=B$/, '');
    asked.push(name);
    const give = () => (missing.includes(name) ? Promise.reject(new Error('could not load ' + name))
      : Promise.resolve(content[name] ?? new Uint8Array(40)));
    if (!held.includes(name)) return give();
    return new Promise((resolve) => waiting.set(name, () => resolve(give()))).then((p) => p);
  };
  const files = {
    root: '/resources',
    fetchBytes: answer,
    fetchJson: answer,
    write: (module, path) => written.push(path),
    unpack: (module, ix) => written.push(...ix.files.map((e) => '/resources/' + e.path)),
  };
  const release = (name) => waiting.get(name)();
  return {files, asked, written, release};
}

function loader(site, {folder = 'hd1', answers} = {}) {
  const fake = runningGame(answers);
  const said = [];
  const failures = [];
  const done = [];
  const stats = {firstFrameAt: null, afterFirstFrame: [], folder};
  const load = new Loader({
    files: site.files, versioned: (f) => f + '?v=B', stats,
    start: {folder, otherFolders: () => ['hd2', 'sd'], pictures: [folder + '/menu.png'], firstScreen: 'Menu'},
    firstBytes: new FirstFrameBytes({progress() {}}),
    waiting: new WaitingBar({bar: element(), fill: element(), text: element()}),
    screen: {failed: (reason) => failures.push(reason)},
    page: {sizes: {}, next: {Menu: ['Modes'], Modes: ['Levels']},
           firstPictures: {'*': {Menu: ['menu.png'], Modes: ['modes.png'], Levels: ['levels.png']}}},
    module: fake.module, game: fake.game, loadScript: (src) => (site.asked.push(src.replace(/\?v=B$/, '')), Promise.resolve()),
    scope: {HueMunchText: () => Promise.resolve('the text library')}, console: {warn: (line) => said.push(line)},
    onAllFiles: (index, folder) => done.push(folder),
  });
  return {...fake, load, said, failures, done, stats};
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('after the first frame: the screens a tap away, then those beyond with the fonts and the text library, the rest, the sounds', async () => {
  const site = fakeSite({held: ['fonts.data']});
  const l = loader(site);
  l.load.begin(false);
  await settle();
  assert.deepEqual(site.asked, ['hd1.json', 'huemunch.wasm', 'hd1/menu.png'], 'before the first frame');
  site.asked.length = 0;
  l.stats.firstFrameAt = 1;
  l.load.loadRest();
  await settle();
  assert.deepEqual(site.asked, ['hd1/modes.png', 'hd1/levels.png', 'fonts.json', 'huemunch-text.wasm',
                                'huemunch-text.js', 'fonts.data'],
                   'a tap away alone (it may draw no text), then two taps away with the text: nothing further until the fonts are in');
  assert.deepEqual(l.calls.filter(([name]) => name !== 'picture_arrived' && name !== 'screen'), []);
  assert.equal(l.calls.filter(([name]) => name === 'picture_arrived').length, 2, 'the game told of each picture');
  site.release('fonts.data');
  await settle();
  assert.deepEqual(site.asked.slice(6), ['hd1/other.png', 'sounds.json', 'sounds.data'],
                   'each picture once: the first screen\'s are in already');
  assert.deepEqual(l.calls.filter(([name]) => name !== 'picture_arrived' && name !== 'screen'),
                   [['fonts_arrived'], ['files_complete'], ['sounds_arrived']]);
  assert.ok(l.stats.textAt !== null);
  assert.equal(l.module.textLibrary, 'the text library');
  assert.deepEqual(l.done, ['hd1']);
  assert.deepEqual(l.stats.afterFirstFrame, ['hd1/modes.png', 'hd1/levels.png', 'fonts.json', 'fonts.data',
                                             'huemunch-text.js', 'huemunch-text.wasm', 'hd1/other.png', 'sounds.json',
                                             'sounds.data']);
});

test('what a waiting screen or tap waits for goes first: its pictures, or else the text', async () => {
  const site = fakeSite({held: ['hd1/modes.png']});
  let wanted = '/resources/hd1/other.png\n';
  const l = loader(site, {answers: {pictures_wanted: () => wanted}});
  l.load.hurry();  // before the folder's index: nothing to do yet
  l.load.begin(false);
  await settle();
  site.asked.length = 0;
  l.stats.firstFrameAt = 1;
  l.load.loadRest();
  await settle();
  assert.deepEqual(site.asked, ['hd1/modes.png']);
  l.load.hurry();
  await settle();
  assert.deepEqual(site.asked, ['hd1/modes.png', 'hd1/other.png'], 'a screen waiting for a picture');
  wanted = '';
  l.load.hurry();
  l.load.hurry();
  await settle();
  assert.deepEqual(site.asked.slice(2), ['fonts.json', 'huemunch-text.wasm', 'huemunch-text.js', 'fonts.data'],
                   'a tap waiting for the fonts: the text, once');
  assert.ok(l.calls.some(([name]) => name === 'fonts_arrived'));
});

test("a folder whose index can't be had: the nearest that can, or the first reason", async () => {
  const site = fakeSite({missing: ['hd1.json', 'hd1/menu.png']});
  const l = loader(site);
  l.load.begin(false);
  await l.load.pictureIndex;
  assert.deepEqual({folder: l.load.folder, stats: l.stats.folder, said: l.said},
                   {folder: 'hd2', stats: 'hd2', said: ["huemunch: no hd1 pictures to be had; playing with hd2's"]});
  l.stats.firstFrameAt = 1;
  await l.load.loadRest();
  assert.ok(site.asked.includes('hd2/modes.png') && !site.asked.includes('hd1/modes.png'), site.asked.join(' '));

  const none = loader(fakeSite({missing: ['hd1.json', 'hd2.json', 'sd.json']}));
  none.load.begin(false);
  await assert.rejects(none.load.pictureIndex, /could not load hd1\.json/);
});

test('before the first frame a failure is said once, on the loading screen; after it, nothing is', async () => {
  const site = fakeSite({missing: ['huemunch.wasm']});
  const l = loader(site);
  l.load.begin(false);
  l.load.loadScript = () => Promise.reject(new Error('could not load huemunch.js'));
  l.load.loadGame();
  l.load.instantiateGame({}, () => {});
  await settle();
  assert.deepEqual(l.failures, ['The game could not be loaded: could not load huemunch.js.']);
  assert.deepEqual(l.said, ['huemunch: could not load huemunch.js']);

  const later = loader(fakeSite({missing: ['huemunch.wasm']}));
  later.load.begin(false);
  later.stats.firstFrameAt = 1;
  later.load.instantiateGame({}, () => {});
  await settle();
  assert.deepEqual(later.failures, []);
});

test('a first screen with text has the fonts and the text library before main()', async () => {
  const site = fakeSite();
  const l = loader(site);
  const dependencies = [];
  Object.assign(l.module, {
    addRunDependency: (d) => dependencies.push('+' + d), removeRunDependency: (d) => dependencies.push('-' + d),
    FS_createPath: () => {},
  });
  l.load.begin(true);
  l.load.beforeMain();
  await settle();
  assert.deepEqual(site.asked.slice(0, 3), ['hd1.json', 'huemunch.wasm', 'hd1/menu.png']);
  assert.ok(['fonts.json', 'fonts.data', 'huemunch-text.wasm', 'huemunch-text.js'].every((f) => site.asked.includes(f)));
  assert.deepEqual(dependencies, ['+huemunch-first-files', '-huemunch-first-files']);
  assert.deepEqual({folder: l.module.pictureFolder, pictures: l.module.pictureIndex.length, fonts: site.written},
                   {folder: 'hd1', pictures: 4, fonts: ['/resources/fonts/a.ttf']});
  assert.deepEqual(l.stats.afterFirstFrame, []);
});
