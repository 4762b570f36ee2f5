// The page's side of the program (emcc --pre-js; CMake fills in the names of
// the settings files). Before main() runs:
//   - the address's parameters become the command line (?bot=1&seed=S&
//     stages=N&level=L; also stats=1, log=L, scene=NAME, balls=N), and the stage
//     report lines go to the console (--report -);
//   - lock-step, records and replays: ?bot=1 and ?lockstep=1 advance the game
//     by exactly 1/60 s each animation frame (--lockstep), however slow the
//     machine; ?record=1 records the run (--record) and offers the file for
//     download when the run ends; ?replay=URL fetches a replay from the page's
//     own origin (no other) and plays it (--replay) with the saved state it
//     holds: the browser's stored state is then neither read nor written;
//   - the data directory is the browser's persistent storage (IndexedDB),
//     loaded into memory; Module.mdPersist writes it back;
//   - the settings files are fetched from the page's origin (config/*.json)
//     into the asset root, where the program reads them as on the desktop;
//   - the daily access report goes to the page's origin.
// Browsers start audio only after a gesture: the first touch, click or key
// resumes the audio context.

(function () {
  'use strict';
  var settingsNames = [@MD_WEB_CONFIG_NAMES@];
  var assetRoot = '/multidrop';
  var dataHome = '/data';
  var dataDir = dataHome + '/multidrop';

  // --- The command line from the address ----------------------------------
  var params = new URLSearchParams(window.location.search);
  var args = ['--report', '-'];
  var bot = params.get('bot');
  if (bot === '1' || bot === 'true') args.push('--bot');
  else if (bot !== null && bot !== '0' && bot !== 'false') console.warn('multidrop: ?bot=' + bot + ' is not 1 or 0; ignored');
  [['seed', '--seed'], ['stages', '--stages'], ['level', '--level'], ['log', '--log-level'], ['scene', '--scene'],
   ['balls', '--balls']]
    .forEach(function (p) {
      var v = params.get(p[0]);
      if (v !== null && v !== '') args.push(p[1], v);
    });
  if (params.get('stats') === '1') args.push('--stats', '-');
  if (args.indexOf('--bot') >= 0 || params.get('lockstep') === '1') args.push('--lockstep');
  var recordFile = '/tmp/multidrop-replay.jsonl';
  if (params.get('record') === '1') args.push('--record', recordFile);
  var replayFile = '/tmp/multidrop-replay-in.jsonl';
  var replayUrl = params.get('replay');
  var replayRefused = '';
  var maxReplayBytes = 64 * 1024 * 1024;  // the program's own limit
  if (replayUrl !== null) {
    var u = null;
    try { u = new URL(replayUrl, window.location.href); } catch (e) {}
    if (!u || u.origin !== window.location.origin) {
      replayRefused = '?replay=' + replayUrl + ' is not on this page\'s origin (' + window.location.origin +
                      '); only replays from it are played';
    } else {
      replayUrl = u.href;
      args.push('--replay', replayFile);
    }
  }
  Module['arguments'] = args;

  // --- A start that fails (a bad parameter, a broken scene) ------------------
  // main() returns without starting the frame loop: the page shows the first
  // error it printed.
  var started = false;
  var firstError = '';
  var pageRunStarted = Module['mdRunStarted'];
  Module['mdRunStarted'] = function () {
    started = true;
    if (pageRunStarted) pageRunStarted();
  };
  Module['printErr'] = function (text) {
    console.warn(text);
    if (!firstError && text) firstError = text.replace(/^\[[^\]]*\] \[[a-z]+\] /, '');
  };
  Module['postRun'] = Module['postRun'] || [];
  Module['postRun'].push(function () {
    if (!started && Module['mdStartFailed']) Module['mdStartFailed'](firstError || 'see the console');
  });

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    ENV['MULTIDROP_ROOT'] = assetRoot;
    ENV['XDG_DATA_HOME'] = dataHome;
    ENV['MULTIDROP_ACCESS_URL'] = window.location.origin + '/client/access';

    // --- A replay: fetched before the program starts -----------------------
    if (replayRefused) {
      console.error('multidrop: ' + replayRefused);
      addRunDependency('replay');  // never removed: the program does not start
      if (Module['mdStartFailed']) Module['mdStartFailed'](replayRefused);
      return;
    }
    if (params.get('replay') !== null) {
      addRunDependency('replay');
      var failed = function (why) {
        console.error('multidrop: replay ' + replayUrl + ': ' + why);
        if (Module['mdStartFailed']) Module['mdStartFailed']('replay ' + replayUrl + ': ' + why);
      };
      // A redirect could lead to another origin: none is followed.
      fetch(replayUrl, {mode: 'same-origin', redirect: 'error', credentials: 'same-origin', cache: 'no-cache'})
        .then(function (r) {
          if (!r.ok) throw new Error('HTTP ' + r.status);
          var length = Number(r.headers.get('Content-Length') || 0);
          if (length > maxReplayBytes) throw new Error(length + ' bytes, more than the 64 MiB a replay may have');
          return r.arrayBuffer();
        })
        .then(function (buf) {
          if (buf.byteLength > maxReplayBytes) throw new Error(buf.byteLength + ' bytes, more than the 64 MiB a replay may have');
          FS.writeFile(replayFile, new Uint8Array(buf));
          console.log('multidrop: replay ' + replayUrl + ' fetched (' + buf.byteLength + ' bytes)');
          removeRunDependency('replay');
        })
        .catch(function (e) { failed(String(e && e.message || e)); });
    } else {
      // --- Saved state: the browser's persistent storage ------------------
      // (a replay brings its own and keeps nothing)
      FS.mkdirTree(dataDir);
      FS.mount(IDBFS, {}, dataDir);
      addRunDependency('saved-state');
      FS.syncfs(true, function (err) {
        if (err) {
          console.warn('multidrop: the browser keeps no saved state here (' + err +
                       '); this visit starts fresh and is not kept');
        }
        removeRunDependency('saved-state');
      });
    }

    // --- Settings from the page's origin ----------------------------------
    FS.mkdirTree(assetRoot + '/config');
    addRunDependency('settings');
    Promise.all(settingsNames.map(function (name) {
      var url = 'config/' + name + '.json';
      return fetch(url, {cache: 'no-cache'}).then(function (r) {
        if (r.ok) return r.text().then(function (t) { FS.writeFile(assetRoot + '/config/' + name + '.json', t); });
        // A missing file leaves the defaults, as on the desktop.
        if (r.status !== 404) console.warn('multidrop: settings ' + url + ': HTTP ' + r.status + '; using the defaults');
      }).catch(function (e) {
        console.warn('multidrop: settings ' + url + ': ' + e + '; using the defaults');
      });
    })).then(function () { removeRunDependency('settings'); });
  });

  // --- Writing the saved state back ----------------------------------------
  var persisting = false;
  var again = null;
  Module['mdPersist'] = function (why) {
    if (params.get('replay') !== null) {
      console.log('multidrop: a replay keeps no saved state (' + why + ')');
      return;
    }
    if (persisting) {
      again = why;
      return;
    }
    persisting = true;
    FS.syncfs(false, function (err) {
      persisting = false;
      if (err) console.warn('multidrop: saved state not stored (' + why + '): ' + err);
      else console.log('multidrop: saved state stored (' + why + ')');
      if (again !== null) {
        var next = again;
        again = null;
        Module['mdPersist'](next);
      }
    });
  };

  // --- A recorded run: offered for download ----------------------------------
  Module['mdReplayWritten'] = function (path) {
    var bytes = FS.readFile(path);
    var blob = new Blob([bytes], {type: 'application/x-ndjson'});
    var url = URL.createObjectURL(blob);
    var name = 'multidrop-replay-' + new Date().toISOString().replace(/[:.]/g, '-') + '.jsonl';
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.id = 'replay-download';
    a.textContent = 'Download the replay (' + bytes.length + ' bytes)';
    a.style.cssText = 'position:fixed;left:0;right:0;bottom:10%;text-align:center;color:#ffe38a;' +
                      'font:600 18px/1.4 system-ui,sans-serif;';
    document.body.appendChild(a);
    Module['mdReplay'] = {path: path, url: url, name: name, bytes: bytes.length};
    console.log('multidrop: replay recorded (' + bytes.length + ' bytes): ' + url + ' as ' + name);
  };

  // --- Audio after the first gesture -----------------------------------------
  function resumeAudio() {
    var sdl = Module['SDL2'];
    var ctx = sdl && sdl.audioContext;
    if (ctx && ctx.state === 'suspended') {
      ctx.resume().then(function () { console.log('multidrop: audio started'); });
    }
  }
  ['pointerup', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
    document.addEventListener(type, resumeAudio, {capture: true, passive: true});
  });
})();
