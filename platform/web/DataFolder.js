// The data folder (/data, in memory while the program runs) and its copy in IndexedDB.
// Read back once before the program starts; written back in one transaction that is
// handed to IndexedDB before the call returns and committed at once, so a page closed
// right after a save (pagehide, a closed tab) still keeps it: IndexedDB's own
// FS.syncfs(false) first reads what is stored, and a page gone meanwhile writes nothing.
"use strict";
Module.dataFolder = (function () {
  const mountpoint = "/data";
  const storeName = "FILE_DATA";  // IDBFS's, so that IDBFS reads back what is written here
  let stored = null;  // path -> mtime (ms) of what IndexedDB holds, known after the read

  function localSet() {
    const entries = {};
    const check = [mountpoint];
    while (check.length) {
      const dir = check.pop();
      for (const name of FS.readdir(dir)) {
        if (name === "." || name === "..") continue;
        const path = PATH.join2(dir, name);
        const stat = FS.stat(path);
        if (FS.isDir(stat.mode)) check.push(path);
        entries[path] = { mtime: stat.mtime.getTime(), mode: stat.mode };
      }
    }
    return entries;
  }

  return {
    // Before the program starts: mounts the folder and fills it from IndexedDB.
    mount: function () {
      FS.mkdir(mountpoint);
      FS.mount(IDBFS, {}, mountpoint);
      Module.addRunDependency("data");
      FS.syncfs(true, function (err) {
        if (err) console.warn("knitwalk: the saved data could not be read: " + err);
        else {
          stored = {};
          const local = localSet();
          for (const p in local) stored[p] = local[p].mtime;
        }
        Module.removeRunDependency("data");
      });
    },
    // Writes what changed since the last save; done(error or null) when IndexedDB has it.
    save: function (finished) {
      let told = false;
      const done = (err) => {
        if (!told) {
          told = true;
          finished(err);
        }
      };
      const db = IDBFS.dbs[mountpoint];
      if (!stored || !db) {
        FS.syncfs(false, done);  // the read failed: the whole reconcile, late or not
        return;
      }
      const local = localSet();
      const put = Object.keys(local).filter((p) => stored[p] !== local[p].mtime).sort();
      const gone = Object.keys(stored).filter((p) => !(p in local)).sort().reverse();
      if (!put.length && !gone.length) {
        done(null);
        return;
      }
      let tx;
      try {
        tx = db.transaction([storeName], "readwrite");
        const store = tx.objectStore(storeName);
        for (const p of put) {
          const e = local[p];
          const entry = { timestamp: new Date(e.mtime), mode: e.mode };
          if (FS.isFile(e.mode)) entry.contents = MEMFS.getFileDataAsTypedArray(FS.lookupPath(p).node);
          store.put(entry, p);
        }
        for (const p of gone) store.delete(p);
      } catch (e) {
        done(e);
        return;
      }
      const saving = {};
      for (const p of put) saving[p] = local[p].mtime;
      tx.oncomplete = () => {
        for (const p in saving) stored[p] = saving[p];
        for (const p of gone) delete stored[p];
        done(null);
      };
      tx.onerror = (e) => {
        e.preventDefault();
        done(tx.error || "the transaction failed");
      };
      tx.onabort = () => done(tx.error || "the transaction was aborted");
      if (tx.commit) tx.commit();
    },
  };
})();
