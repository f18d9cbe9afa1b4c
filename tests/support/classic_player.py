#!/usr/bin/env python3
"""A script of touches that plays a Classic game from its first step for
SECONDS, as a player who reads every candy's colour as it falls: a finger on
the left half for purple, on the right half for orange, none for green,
changed between two arrivals. After SECONDS the finger stays off and the next
candy that isn't green ends the game.

  classic_player.py SECONDS [--draws N] [--frame WxH] > touches.script

The candies are known ahead the way the game draws them: its random sequence
(lrand48's, unseeded, N numbers already drawn when the game began), two
numbers a candy (its colour, then its entry point), a candy each second from
the first, each falling 3.4 s to the monster.
"""
import argparse

ap = argparse.ArgumentParser()
ap.add_argument('seconds', type=float)
ap.add_argument('--draws', type=int, default=0)
ap.add_argument('--frame', default='960x640')
a = ap.parse_args()
width, height = (int(v) for v in a.frame.split('x'))

MASK = (1 << 48) - 1
state = 0
for _ in range(a.draws):
    state = (0x5DEECE66D * state + 0xB) & MASK


def draw():
    global state
    state = (0x5DEECE66D * state + 0xB) & MASK
    return state >> 17


FINGER = {1: None, 2: (width // 4, height // 2), 3: (3 * width // 4, height // 2)}
out, step, held = [], 0, None


def at(when):
    global step
    if when > step:
        out.append(f'frames {when - step}')
        step = when


candies = int(a.seconds)
for k in range(1, candies + 1):
    colour = draw() % 3 + 1
    draw()  # its entry point
    # Candy k is made in step 60 k and reaches the monster 204 steps later;
    # the finger for it is set half a second before the one after it lands.
    at(60 * k + 204 - 30)
    want = FINGER[colour]
    if want != held:
        if held:
            out.append(f'up 0 {held[0]} {held[1]}')
        if want:
            out.append(f'down 0 {want[0]} {want[1]}')
        held = want
at(60 * (candies + 1) + 204 - 30)
if held:
    out.append(f'up 0 {held[0]} {held[1]}')
out.append('wait 30')
print('\n'.join(out))
