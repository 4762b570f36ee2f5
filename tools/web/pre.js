// The page's side of the program (emcc --pre-js; CMake fills in the names of
// the settings files). Before main() runs:
//   - the address's parameters become the command line (?bot=1&seed=S&
//     stages=N&level=L; also stats=1, log=L, scene=NAME, balls=N), and the stage
//     report lines go to the console (--report -);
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

    // --- Saved state: the browser's persistent storage --------------------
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
