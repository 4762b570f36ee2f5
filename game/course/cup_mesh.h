#pragma once
// The cup shape ("Cup"): a bottom, two sides and a back wall with rounded
// edges, and a front wall unless "openFront" is set so the balls inside show.
// Sized by a scene's "meshes" entry: {"shape": "Cup", "size": [10, 6, 4],
// "wall": 0.3, "radius": 0.1, "openFront": true}.
