// The bytes counted for the loading screen and for the bar over a screen
// that waits.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {FirstFrameBytes, WaitingBar} from '../../../src/platform/web/page/progress.mjs';
import {element} from './fakes.mjs';

test('the loading screen counts every file, its total growing as sizes become known', () => {
  const shown = [];
  const bytes = new FirstFrameBytes({progress: (loaded, total) => shown.push([loaded, total])});
  const wasm = bytes.counter('huemunch.wasm', 1000);
  const index = bytes.counter('hd1.json');  // size unknown until it comes
  wasm(400, 1000);
  index(50, 80);
  wasm(1000, 900);  // never less than the size the build gave
  const picture = bytes.counter('hd1/play.png', 0);
  picture(300, 200);  // more than said: what came counts
  assert.deepEqual(shown, [[0, 1000], [0, 1000], [400, 1000], [450, 1080], [1050, 1080], [1050, 1080], [1350, 1380]]);
});

test('the waiting bar: after a quarter second, the files on their way when the wait began', () => {
  const bar = element(), fill = element(), text = element();
  const waiting = new WaitingBar({bar, fill, text});
  const kb = 1024;
  const font = waiting.counter('fonts.data', 8 * kb);
  font(2 * kb, 8 * kb);
  waiting.counter('hd1/classic.png', 4 * kb)(4 * kb, 4 * kb);  // already in: not waited for
  const unknown = waiting.counter('hd1/casual.png');  // size not known yet: on its way
  waiting.show(true, 1000);
  waiting.show(true, 1240);
  assert.equal(bar.classList.contains('shown'), false, 'too short a wait to be seen');
  unknown(1 * kb, 2 * kb);
  const later = waiting.counter('sounds.data', 6 * kb);  // asked for during the wait
  waiting.show(true, 1250);
  assert.deepEqual({shown: bar.classList.contains('shown'), width: fill.style.width, text: text.textContent},
                   {shown: true, width: '18.8%', text: '3 of 16 KB'});
  later(6 * kb, 6 * kb);
  font(8 * kb, 8 * kb);
  unknown(2 * kb, 2 * kb);
  waiting.show(false, 1300);
  assert.equal(bar.classList.contains('shown'), false);
  // A new wait looks afresh at what is on its way: nothing now.
  waiting.show(true, 2000);
  waiting.show(true, 2300);
  assert.deepEqual({width: fill.style.width, text: text.textContent}, {width: '0.0%', text: ''});
});
