// Offline: the service worker (sw.js; not in the Android app, which has the
// files). It keeps what this visit loaded and, unless the player saves data,
// the other picture folders too, so that the game starts offline at any
// size. It is registered once the page has all its files, so that it finds
// them in the browser's cache rather than fetching them beside the page.

// The files the worker is asked to keep: the visit's own folder as the page
// fetched it, picture by picture (from the browser's cache, not down the
// line again); the other folders, the fonts and the sounds as their packages.
export function filesToKeep({index, folder, folders, saveData, versioned}) {
  const others = saveData ? [] : folders.filter((name) => name !== folder);
  return [...others, 'fonts', 'sounds'].flatMap((p) => [versioned(p + '.json'), versioned(p + '.data')])
    .concat([versioned(folder + '.json')], index.files.map((e) => versioned(e.path)));
}

// `inApp()` is true in the Android app; `folders` are the game's picture
// folders' names.
export class OfflineCopy {
  constructor({navigator, secure, inApp, folders, versioned, stats, console}) {
    Object.assign(this, {navigator, secure, inApp, folders, versioned, stats, console});
    this.worker = null;  // promise of the ready registration
  }

  register() {
    const navigator = this.navigator;
    if (this.worker || this.inApp() || !('serviceWorker' in navigator) || !this.secure) return;
    this.worker = navigator.serviceWorker.register('sw.js').then((registration) => {
      // A new build's worker is looked for at every visit.
      if (registration) registration.update().catch(() => {});
      return navigator.serviceWorker.ready;
    });
    this.worker.catch((e) => this.console.warn('huemunch: no offline copy: ' + e));
  }

  // Asks the worker to keep the visit's files (`index` is the folder's).
  keep(index, folder) {
    const worker = this.worker;
    if (!worker) return;
    const connection = this.navigator.connection;
    const keep = filesToKeep({index, folder, folders: this.folders, saveData: connection && connection.saveData,
                              versioned: this.versioned});
    this.stats.kept = keep;
    // Asked again when a new build's worker takes over from the old one.
    const ask = () => worker.then((registration) => registration && registration.active &&
        registration.active.postMessage({keep}))
      .catch((e) => this.console.warn('huemunch: no offline copy: ' + e));
    ask();
    this.navigator.serviceWorker.addEventListener('controllerchange', ask);
    // A new build's worker is looked for again now that the line is free: a
    // look right at registration can come to nothing.
    worker.then((registration) => registration && registration.update()).catch(() => {});
  }
}
