// The game's files, in the order the player needs them.
//
// Before the first frame only what the first screen draws: the game itself,
// the index of its picture folder, and the pictures the screen asks for
// (the main menu draws no text, so the fonts wait unless ?scene opens
// another screen). index.html asked for the first of them with the page
// (HueMunchStart); files.js takes those answers. The rest of the folder, the
// fonts and the sounds follow the first frame; until they are in, a screen
// waits for its pictures, and a touch or key for the fonts.

// The screens a tap away from `from`, then two taps, and so on (each screen
// once, in its nearest ring); `next` maps a screen to those its buttons open.
export function screensByTaps(next, from) {
  const seen = new Set([from]);
  const rings = [];
  for (let ring = [from]; ring.length;) {
    ring = [...new Set(ring.flatMap((scene) => next[scene] || []))].filter((scene) => !seen.has(scene));
    for (const scene of ring) seen.add(scene);
    if (ring.length) rings.push(ring);
  }
  return rings;
}

// what() until it succeeds, a little later each time (1 s, 2 s, 4 s ... up
// to 15 s), for as long as the page is open: a screen may be waiting for it.
export function retrying(what, log, attempt = 0) {
  return what().catch((e) => {
    const wait = Math.min(15000, 1000 * 2 ** attempt);
    log.warn('huemunch: ' + e.message + '; trying again in ' + wait / 1000 + ' s');
    return new Promise((resolve) => setTimeout(resolve, wait)).then(() => retrying(what, log, attempt + 1));
  });
}

// A script of the site, run in the page.
export function scriptLoader(document) {
  return (src) => new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = resolve;
    s.onerror = () => reject(new Error('could not load ' + src.replace(/\?.*$/, '')));
    document.body.appendChild(s);
  });
}

// `bytes` as a WebAssembly instance; a file that isn't one is said to be
// damaged, by its name.
function instantiate(bytes, imports, name) {
  return bytes.then((b) => WebAssembly.instantiate(b, imports)).catch((e) => {
    throw e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError
      ? new Error(name + ' is damaged') : e;
  });
}

// Everything the page fetches for the game, and where it writes it: the
// game's Module. Owns the picture folder in use (`folder`): index.html's, or
// the nearest that can be had.
//   files        index.html's HueMunchFiles (fetch, count, write)
//   start        index.html's HueMunchStart (frame, folder, first pictures)
//   firstBytes   the loading screen's count (progress.js FirstFrameBytes)
//   waiting      the waiting bar's count (progress.js WaitingBar)
//   screen       index.html's HueMunchLoading, told when loading fails
//   page         {sizes, firstPictures, next}: the build's facts in index.html
//   scope        where the scripts put what they define (the window): the
//                text library's HueMunchText
//   onAllFiles(index, folder)  once every picture, font and sound is in
export class Loader {
  constructor({files, start, versioned, stats, firstBytes, waiting, screen, page, module, game, loadScript, scope,
               console, onAllFiles}) {
    Object.assign(this, {files, start, versioned, stats, firstBytes, waiting, screen, page, module, game, loadScript,
                         scope, console, onAllFiles});
    this.folder = start.folder;
    this.packages = {};  // name -> promise of {index, data}
    this.pictureFetches = new Map();  // file in the site -> promise of its bytes
    this.textLibrary = null;
    this.failed = false;
    this.fail = (e) => this.failLoading(e);
  }

  // Before the first frame a failure is the loading screen's, with the
  // reason; after it, a screen waits and the file is asked for again.
  failLoading(e) {
    if (this.failed || this.stats.firstFrameAt !== null) return;
    this.failed = true;
    this.console.warn('huemunch: ' + e.message);
    this.screen.failed('The game could not be loaded: ' + e.message + '.');
  }

  // What the first frame needs, all at once: the folder's index, the
  // WebAssembly (beside huemunch.js rather than after it), the first
  // screen's pictures as the build found them (the game's own list, once it
  // runs, fetches whatever this missed), and the fonts with the text library
  // when the first screen has text.
  begin(textFirst) {
    const {files, versioned} = this;
    const sizes = this.page.sizes;
    this.pictureIndex = this.indexOfNearestFolder();
    this.wasmBytes = files.fetchBytes(versioned('huemunch.wasm'),
                                      this.firstBytes.counter('huemunch.wasm', sizes['huemunch.wasm']));
    this.wasmBytes.catch(() => {});  // said when the game takes it
    for (const file of this.start.pictures) this.fetchPicture(file).catch(() => {});  // said when the game asks
    this.fontsFirst = textFirst
      ? Promise.all([this.loadPackage('fonts', false), this.loadTextLibrary(false)]).then(([fonts]) => fonts)
      : null;
  }

  // The game's JavaScript, which then asks for its WebAssembly
  // (instantiateGame).
  loadGame() {
    const size = this.page.sizes['huemunch.js'];
    const count = this.firstBytes.counter('huemunch.js', size);
    this.loadScript(this.versioned('huemunch.js')).then(() => count(size || 0, 0)).catch(this.fail);
  }

  // The folder's index; when it can't be had (offline at a size whose
  // pictures were never kept: a player who saves data keeps one folder), the
  // nearest folder that can, and the game plays with that one at any size.
  indexOfNearestFolder() {
    const wanted = this.start.folder;
    const tryFolder = (name, others, first) => this.files.fetchJson(this.versioned(name + '.json'),
                                                                    this.firstBytes.counter(name + '.json'))
      .then((ix) => {
        if (name !== wanted) {
          this.console.warn('huemunch: no ' + wanted + ' pictures to be had; playing with ' + name + "'s");
          this.folder = this.stats.folder = name;
        }
        return ix;
      }, (e) => (others.length ? tryFolder(others[0], others.slice(1), first || e) : Promise.reject(first || e)));
    return tryFolder(this.folder, this.start.otherFolders(this.folder), null);
  }

  // A package (FOLDER.json and FOLDER.data); `later` when after the first frame.
  loadPackage(name, later) {
    if (!this.packages[name]) {
      const {files, versioned} = this;
      if (later) this.stats.afterFirstFrame.push(...(name === this.folder ? [] : [name + '.json']), name + '.data');
      const index = name === this.folder ? this.pictureIndex : files.fetchJson(versioned(name + '.json'));
      this.packages[name] = index.then((ix) => {
        const size = ix.files.reduce((n, e) => Math.max(n, e.offset + e.size), 0);
        return files.fetchBytes(versioned(name + '.data'), this.counterFor(later, name + '.data', size))
          .then((data) => ({index: ix, data}));
      });
    }
    return this.packages[name];
  }

  counterFor(later, name, size) {
    return (later ? this.waiting : this.firstBytes).counter(name, size);
  }

  fetchPicture(file, size = 0) {
    if (!this.pictureFetches.has(file)) {
      this.pictureFetches.set(file, this.files.fetchBytes(this.versioned(file), this.firstBytes.counter(file, size)));
    }
    return this.pictureFetches.get(file);
  }

  // The text library (SDL2_ttf in a WebAssembly of its own): with the fonts,
  // as only text needs it.
  loadTextLibrary(later) {
    if (!this.textLibrary) {
      const {files, versioned} = this;
      if (later) this.stats.afterFirstFrame.push('huemunch-text.js', 'huemunch-text.wasm');
      const wasm = files.fetchBytes(versioned('huemunch-text.wasm'),
                                    this.counterFor(later, 'huemunch-text.wasm', this.page.sizes['huemunch-text.wasm']));
      wasm.catch(() => {});  // said below
      this.textLibrary = this.loadScript(versioned('huemunch-text.js')).then(() => new Promise((resolve, reject) => {
        this.scope.HueMunchText({
          locateFile: (path) => versioned(path),
          instantiateWasm(imports, receive) {
            instantiate(wasm, imports, 'huemunch-text.wasm')
              .then((result) => receive(result.instance, result.module))
              .catch(reject);
            return {};
          },
        }).then(resolve, reject);
      })).then((library) => {
        this.module.textLibrary = library;
      });
      this.textLibrary.catch(() => (this.textLibrary = null));  // asked for again
    }
    return this.textLibrary;
  }

  // The Module's instantiateWasm: the WebAssembly, fetched by the page so
  // that its bytes are counted.
  instantiateGame(imports, receive) {
    instantiate(this.wasmBytes, imports, 'huemunch.wasm')
      .then((result) => receive(result.instance, result.module))
      .catch(this.fail);
    return {};
  }

  // The Module's preRun: the picture sizes (and the fonts, when the first
  // screen has text) before main(), so that the first screen is laid out as
  // it will be drawn.
  beforeMain() {
    const {files, module} = this;
    module.addRunDependency('huemunch-first-files');
    Promise.all([this.pictureIndex, this.fontsFirst]).then(([ix, fonts]) => {
      // The picture folder is there from the start; its files come in later.
      module.FS_createPath('/', files.root.slice(1) + '/' + this.folder, true, true);
      module.pictureFolder = this.folder;
      module.pictureIndex = ix.files.filter((e) => e.width > 0);
      if (fonts) files.unpack(module, fonts.index, fonts.data);
      module.removeRunDependency('huemunch-first-files');
    }).catch(this.fail);
  }

  // The first screen's pictures, one by one, as the running game lists them.
  loadWanted() {
    const {files} = this;
    return this.pictureIndex.then((ix) => {
      const bySize = new Map(ix.files.map((e) => [files.root + '/' + e.path, e.size]));
      const wanted = this.game.text(this.module._hm_pictures_wanted()).split('\n').filter((p) => p);
      return Promise.all(wanted.map((path) => {
        const file = path.slice(files.root.length + 1);
        return this.fetchPicture(file, bySize.get(path)).then((bytes) => this.arrived(path, bytes));
      }));
    });
  }

  // Pictures of the folder (their paths in the site), each fetched once.
  fetchLater(list, sizeOf) {
    const {files} = this;
    return Promise.all(list.filter((file) => !this.pictureFetches.has(file)).map((file) => {
      this.stats.afterFirstFrame.push(file);
      const count = this.waiting.counter(file, sizeOf.get(file));
      const got = retrying(() => files.fetchBytes(this.versioned(file), count), this.console);
      this.pictureFetches.set(file, got);
      return got.then((bytes) => this.arrived(files.root + '/' + file, bytes));
    }));
  }

  // A picture's bytes into the game's files; the game decodes it at once
  // if the screen it runs waits for it.
  arrived(path, bytes) {
    this.files.write(this.module, path, bytes);
    this.game.call((m) => m._hm_picture_arrived());
  }

  // Called at every frame that waits: what the running screen or a tap
  // waits for goes ahead of loadRest's order (nothing before loadRest has
  // the folder's index).
  hurry() {
    if (this.hurryNow) this.hurryNow();
  }

  // After the first frame, in the order the player can reach them: the
  // pictures of the screens a tap away from the one the player is on, then
  // (from where the player is by then) of the nearest screens whose pictures
  // are still missing, and so on; the text library and the fonts from the
  // second batch on, as the screens a tap away from the first may draw no
  // text (and a tap that opens text waits for them). Then the rest of the
  // folder, each picture on its own, then the sounds. Whatever a waiting
  // screen or tap waits for is asked for at once, ahead of that order
  // (hurry). What can't be had is asked for again a little later
  // (retrying).
  loadRest() {
    const {files, game} = this;
    const get = (what) => retrying(() => this.loadPackage(what, true).catch((e) => {
      delete this.packages[what];
      throw e;
    }), this.console).then(({index, data}) => files.unpack(this.module, index, data));
    const first = this.page.firstPictures;
    const byScreen = (first[this.folder] || first['*'] || {});
    const picturesOf = (scenes) => [...new Set(scenes.flatMap((scene) => byScreen[scene] || []))]
      .map((name) => this.folder + '/' + name);
    return this.pictureIndex.then(async (ix) => {
      const sizeOf = new Map(ix.files.map((e) => [e.path, e.size]));
      let text = null;
      const startText = () => text || (text = Promise.all([get('fonts'),
                                                           retrying(() => this.loadTextLibrary(true), this.console)])
        .then(() => {
          this.stats.textAt = performance.now();
          game.call((m) => m._hm_fonts_arrived());
        }));
      this.hurryNow = () => {
        const wanted = game.text(this.module._hm_pictures_wanted()).split('\n').filter((p) => p)
          .map((p) => p.slice(files.root.length + 1));
        if (wanted.length) this.fetchLater(wanted, sizeOf);
        else startText();
      };
      const missing = (scenes) => picturesOf(scenes).filter((file) => !this.pictureFetches.has(file));
      for (let batch = 0; ; ++batch) {
        const ring = screensByTaps(this.page.next, game.text(this.module._hm_screen()) || this.start.firstScreen)
          .find((scenes) => missing(scenes).length);
        if (!ring) break;
        const got = this.fetchLater(missing(ring), sizeOf);
        await (batch === 0 ? got : Promise.all([got, startText()]));
      }
      await Promise.all([this.fetchLater(ix.files.map((e) => e.path), sizeOf), startText()]);
      this.stats.filesAt = performance.now();
      game.call((m) => m._hm_files_complete());
      await get('sounds');
      game.call((m) => m._hm_sounds_arrived());
      this.stats.soundsAt = performance.now();
      this.onAllFiles(ix, this.folder);
    }).catch(this.fail);
  }
}
