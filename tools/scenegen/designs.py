"""Segment designs: reads the designer's files under scenes/designs/ and builds the scene objects
of the six segment slots from them.

A design is one small JSON file, scenes/designs/<name>.json, in the coordinates of one segment:
x from -10 (left wall) to 10 (right wall), y from 0 (top of the segment) down to -40 (its foot,
where the next segment or the goal cup begins). It places course pieces by prefab name with the
piece's own values, static scenery, and optional hint triggers:

    {
      "about": "Two gates over a fan of pegs.",
      "pieces": [
        {"piece": "gate_a", "at": [-5, -8], "calcValue": 3},
        {"piece": "gate_b", "at": [5, -8], "isRandom": true},
        {"piece": "cup", "at": [0, -30]}
      ],
      "scenery": [{"peg": [0, -16]}, {"ramp": [[-10, -20], [-4, -24]]}],
      "hints": [{"at": [0, -4]}],
      "camera": -37
    }

"piece" names a prefab of scenes/prefabs/course/; every other key of a piece is a field of the
piece's own component (CalcBrick, NextCup, CountWall, ObjectTweens, WindArea), of the kind and in
the range the game takes (game_limits.json), except "angle", a turn of the whole piece in the plane
of the course in degrees (a tilted bar sheds the balls). The pieces become
the children of the design's holder in file order, and the camera-switch trigger is added as the
holder's last child at height "camera" (default -37). Where a holder ends up with more than four
children, its first four must be gates: the stage layout gives 0 and 2 one drawn value and 1 and 3
another. Scenery ("peg" at a point, "ramp" from one point to another, "block" with a centre and a
size) and hints (colour-lesson triggers across the channel) sit beside the holder.

scenes/designs/levels.json says which design each slot shows at each stage level 0 to 20: one
row of six names per level, top slot first; a name may end in "~" to show the design mirrored
(left and right swapped). The first rows of a level that has fewer than six segments are what
the fixed level plays; the rest are seen at random stages above level 20, where every slot draws
one of its designs of levels 0 to 19.
"""
import copy
import json
import math
import os
import re

SEGMENT_HEIGHT = 40.0
HALF_WIDTH = 10.0
LEVEL_COUNT = 21
SLOT_COUNT = 6
CAMERA_Y = -37.0
PREFAB_DIR = "prefabs/course"
PIECE_COMPONENTS = ("CalcBrick", "NextCup", "CountWall", "ObjectTweens", "WindArea")

# What the game's scene loader takes: the scene's limits and the fields a design may set on its
# pieces, with their kinds and ranges (game_limits.json; a test checks them against the game).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "game_limits.json")) as _f:
    GAME_LIMITS = json.load(_f)
SCENE_LIMITS = GAME_LIMITS["scene"]
PIECE_FIELDS = GAME_LIMITS["fields"]
INT32 = (-2 ** 31, 2 ** 31 - 1)
FLOAT_MAX = 3.4028234663852886e38
# Design and piece names become file names: no folders, nothing hidden.
NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_-]*$")


class DesignError(Exception):
    pass


def _is_number(v):
    """A JSON number the game reads as one: not a truth value, and finite (Python's reader takes
    NaN and Infinity, which are no JSON)."""
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


def _kind_of(v):
    if isinstance(v, bool):
        return "true or false"
    if isinstance(v, (int, float)):
        return "a number"
    if isinstance(v, str):
        return "a text"
    if isinstance(v, list):
        return "a list"
    if isinstance(v, dict):
        return "an object"
    return "null"


def _shown(v):
    """A value as a message shows it: a number as written, anything else by its kind."""
    if _is_number(v):
        return json.dumps(v)
    return _kind_of(v)


def _num_pair(v):
    return isinstance(v, (list, tuple)) and len(v) == 2 and all(_is_number(c) for c in v)


def check_json_depth(text, label):
    """Refuses a file that nests deeper than the game reads, before Python's reader meets it (which
    would overflow its stack on a file nested thousands deep)."""
    limit = SCENE_LIMITS["max_json_depth"]
    depth, line, col, in_string, escaped = 0, 1, 0, False, False
    for ch in text:
        col += 1
        if ch == "\n":
            line, col = line + 1, 0
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in "[{":
            depth += 1
            if depth > limit:
                raise DesignError("%s: line %d column %d: nests deeper than %d levels, the most the game reads"
                                  % (label, line, col, limit))
        elif ch in "]}":
            depth -= 1


def load_json(path, label):
    """A JSON file as the game would read it, or a DesignError that names it and what is wrong."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise DesignError("%s: cannot be read: %s" % (label, e))
    check_json_depth(text, label)

    def no_constant(name):
        raise ValueError("%s is not a JSON number" % name)
    try:
        return json.loads(text, parse_constant=no_constant)
    except (json.JSONDecodeError, ValueError) as e:
        raise DesignError("%s: not valid JSON: %s" % (label, e))


def check_field(where, component, key, value):
    """A value a design sets on its piece's component, against the kind and range the game takes."""
    fields = PIECE_FIELDS.get(component, {})
    limit = fields.get(key)
    if limit is None:
        raise DesignError("%s: \"%s\" is not a field a design sets on %s (%s)"
                          % (where, key, component, ", ".join(sorted(fields)) or "none"))
    kind = limit["kind"]
    if kind == "bool":
        if not isinstance(value, bool):
            raise DesignError("%s: %s must be true or false, not %s" % (where, key, _shown(value)))
        return
    if kind == "int":
        if not isinstance(value, int) or isinstance(value, bool):
            raise DesignError("%s: %s must be a whole number, not %s" % (where, key, _shown(value)))
        lo, hi = limit.get("min", INT32[0]), limit.get("max", INT32[1])
    else:
        if not _is_number(value):
            raise DesignError("%s: %s must be a number, not %s" % (where, key, _shown(value)))
        lo, hi = limit.get("min", -FLOAT_MAX), limit.get("max", FLOAT_MAX)
    if not lo <= value <= hi:
        raise DesignError("%s: %s %s is outside %s..%s, the game's range for %s.%s"
                          % (where, key, json.dumps(value), json.dumps(lo), json.dumps(hi), component, key))


def _check_point(where, p, label="at"):
    if not _num_pair(p):
        raise DesignError("%s: %s must be [x, y]" % (where, label))
    x, y = p
    if not (-HALF_WIDTH - 1 <= x <= HALF_WIDTH + 1):
        raise DesignError("%s: %s x %g is outside the channel (-10 to 10)" % (where, label, x))
    if not (-SEGMENT_HEIGHT <= y <= 0):
        raise DesignError("%s: %s y %g is outside the segment (0 to -40)" % (where, label, y))


def _find_component(node, types):
    """The first component of one of `types` in the prefab tree, depth first, and its object."""
    for c in node.get("components", []):
        if c.get("type") in types:
            return c, node
    for ch in node.get("children", []):
        found = _find_component(ch, types)
        if found[0] is not None:
            return found
    return None, None


class Library:
    def __init__(self, scenes_dir, designs_dir=None, prefabs=None):
        """`designs_dir` holds the designs and levels.json (default scenes/designs); `prefabs` are
        the piece prefabs by name, when they are not (yet) in scenes/prefabs/course."""
        self.scenes = scenes_dir
        self.dir = designs_dir or os.path.join(scenes_dir, "designs")
        self.label = "designs" if designs_dir is None else self.dir
        self._prefabs = dict(prefabs or {})
        self._designs = {}
        self._levels = None
        self.hints_available = "tutorial_trigger" in self._prefabs or os.path.exists(
            os.path.join(scenes_dir, PREFAB_DIR, "tutorial_trigger.json"))
        self.notes = []
        # (design name, design object) for each place a design is shown, in scene order.
        self.placed = []

    def where(self, name):
        return "%s/%s.json" % (self.label, name)

    def prefab(self, name):
        if name not in self._prefabs:
            path = os.path.join(self.scenes, PREFAB_DIR, name + ".json")
            if not os.path.exists(path):
                raise DesignError("no piece prefab '%s' (%s)" % (name, os.path.relpath(path, self.scenes)))
            self._prefabs[name] = load_json(path, os.path.relpath(path, self.scenes))
        return self._prefabs[name]

    def read(self, name):
        if name in self._designs:
            return self._designs[name]
        where = self.where(name)
        path = os.path.join(self.dir, name + ".json")
        if not os.path.exists(path):
            raise DesignError("levels.json names design '%s', but there is no %s" % (name, where))
        d = load_json(path, where)
        if not isinstance(d, dict):
            raise DesignError("%s: expected an object" % where)
        known = {"about", "pieces", "scenery", "hints", "camera"}
        for k in d:
            if k not in known:
                raise DesignError("%s: unknown key '%s'" % (where, k))
        for k in ("pieces", "scenery", "hints"):
            if not isinstance(d.get(k, []), list):
                raise DesignError("%s: %s must be a list" % (where, k))
        # Each piece is at least one object of the scene, and the game builds no more than this
        # in a whole scene.
        limit = SCENE_LIMITS["max_objects"]
        if len(d.get("pieces", [])) > limit:
            p = d["pieces"][limit]
            raise DesignError("%s piece %d (%s): the design has %d pieces, more than the %d objects the game "
                              "builds in a whole scene" % (where, limit, p.get("piece") if isinstance(p, dict) else p,
                                                           len(d["pieces"]), limit))
        self._designs[name] = d
        return d

    def names(self):
        return sorted(f[:-5] for f in os.listdir(self.dir) if f.endswith(".json") and f != "levels.json")

    # ------------------------------------------------------------------ building

    def piece(self, where, entry, mirror, index):
        if not isinstance(entry, dict) or "piece" not in entry:
            raise DesignError("%s: piece %d needs a \"piece\" name" % (where, index))
        name = entry["piece"]
        if not isinstance(name, str) or not NAME.match(name):
            raise DesignError("%s piece %d: \"piece\" must name a prefab of %s/, not %s"
                              % (where, index, PREFAB_DIR, json.dumps(name)[:40]))
        label = "%s piece %d (%s)" % (where, index, name)
        base = self.prefab(name)
        at = entry.get("at")
        _check_point(label, at)
        x, y = at
        if mirror:
            x = -x
        if "name" in entry and not (isinstance(entry["name"], str) and entry["name"] and "/" not in entry["name"]):
            raise DesignError("%s: name must be a text without \"/\"" % label)
        if "angle" in entry:
            limit = SCENE_LIMITS["max_rotation"]
            if not _is_number(entry["angle"]) or abs(entry["angle"]) > limit:
                raise DesignError("%s: angle must be a number of degrees from -%g to %g" % (label, limit, limit))
        values = {k: v for k, v in entry.items() if k not in ("piece", "at", "name", "angle")}
        comp, owner = _find_component(base, PIECE_COMPONENTS)
        if values and comp is None:
            raise DesignError("%s: piece '%s' has no values to set" % (where, name))
        for k, v in values.items():
            check_field(label, comp["type"], k, v)
        tween, tween_owner = _find_component(base, ("ObjectTweens",))
        kind = values.get("myType", tween.get("myType")) if tween else None
        if mirror and tween and kind != 2:
            # A slide always heads for +25 or -15 from its start: only steps and turns mirror.
            values["isRight"] = not values.get("isRight", tween.get("isRight", True))
        if tween and kind == 3 and tween_owner is not base:
            # The bar of a stepping piece starts at one wall and steps across: one stepping left
            # starts at the right wall. It steps along the piece's own tilted x axis, so the start
            # turns over to the other side of "at" along that axis.
            start = tween_owner.get("transform", {}).get("position", [0])[0]
            if values.get("isRight", tween.get("isRight", True)) != (start < 0):
                tilt = math.radians(-entry.get("angle", 0) if mirror else entry.get("angle", 0)) \
                    if isinstance(entry.get("angle", 0), (int, float)) else 0.0
                x -= 2 * start * math.cos(tilt)
                y -= 2 * start * math.sin(tilt)
        transform = dict(base.get("transform", {}))
        transform["position"] = [x, y, 0]
        if "angle" in entry:
            if not isinstance(entry["angle"], (int, float)):
                raise DesignError("%s piece %d (%s): angle must be a number of degrees" % (where, index, name))
            rot = list(transform.get("rotation", [0, 0, 0]))
            rot[2] = rot[2] + (-entry["angle"] if mirror and kind != 2 else entry["angle"])
            transform["rotation"] = rot
        obj_name = entry.get("name", "%s%d" % ("".join(p.title() for p in name.split("_")), index))
        if not values or owner is base:
            o = {"prefab": "%s/%s.json" % (PREFAB_DIR, name), "name": obj_name, "transform": transform}
            if values:
                o["components"] = [dict(type=comp["type"], **values)]
            return o
        # The piece's component sits on a child of the prefab: build the piece in place.
        o = copy.deepcopy(base)
        o["name"] = obj_name
        o["transform"] = transform
        comp, _ = _find_component(o, PIECE_COMPONENTS)
        comp.update(values)
        return o

    def scenery(self, where, entry, mirror, index):
        sx = -1 if mirror else 1
        if not isinstance(entry, dict) or len(entry) != 1:
            raise DesignError("%s: scenery %d must be one of {\"peg\": ...}, {\"ramp\": ...}, {\"block\": ...}"
                              % (where, index))
        kind, v = next(iter(entry.items()))
        label = "%s scenery %d (%s)" % (where, index, kind)
        box = lambda pos, size, rot=0.0: {
            "name": "%s%d" % (kind.title(), index),
            "transform": {"position": [pos[0], pos[1], 0], "rotation": [0, 0, rot], "scale": list(size)},
            "components": [{"type": "MeshRenderer", "mesh": "RoundedBox" if kind != "block" else "Box",
                            "material": "Bar" if kind != "block" else "Wall"},
                           {"type": "BoxCollider"}]}
        if kind == "peg":
            _check_point(label, v)
            return box((sx * v[0], v[1]), (1.2, 1.2, 2), 45)
        if kind == "ramp":
            if not (isinstance(v, list) and len(v) == 2):
                raise DesignError("%s: a ramp is [[x1, y1], [x2, y2]]" % label)
            _check_point(label, v[0], "start")
            _check_point(label, v[1], "end")
            (x1, y1), (x2, y2) = v
            x1, x2 = sx * x1, sx * x2
            length = math.hypot(x2 - x1, y2 - y1)
            angle = math.degrees(math.atan2(y2 - y1, x2 - x1))
            return box(((x1 + x2) / 2, (y1 + y2) / 2), (length, 0.5, 2), angle)
        if kind == "block":
            if not (isinstance(v, list) and len(v) == 2 and _num_pair(v[1])):
                raise DesignError("%s: a block is [[x, y], [width, height]]" % label)
            limit = SCENE_LIMITS["max_scale"]
            if not all(0 < c <= limit for c in v[1]):
                raise DesignError("%s: a block's width and height must be above 0 and at most %g" % (label, limit))
            _check_point(label, v[0])
            return box((sx * v[0][0], v[0][1]), (v[1][0], v[1][1], 2))
        raise DesignError("%s: unknown scenery '%s'" % (label, kind))

    def wall_jambs(self, placed, index):
        """Static blocks that close the channel beside a count wall, where its pieces leave a gap a
        ball could pass."""
        if placed.get("prefab") != "%s/count_wall.json" % PREFAB_DIR:
            return []
        x0, y = placed["transform"]["position"][:2]
        spans = []
        for ch in self.prefab("count_wall").get("children", []):
            t = ch.get("transform", {})
            cx, w = t.get("position", [0])[0], t.get("scale", [1])[0]
            spans.append((x0 + cx - w / 2, x0 + cx + w / 2))
        lo, hi = min(a for a, _ in spans), max(b for _, b in spans)
        out = []
        for k, (a, b) in enumerate([(-HALF_WIDTH, lo), (hi, HALF_WIDTH)]):
            if b - a <= 0.3:
                continue
            # A slope from the channel wall down to the wall's edge: no ball comes to rest on it.
            wall_x, edge_x = (-HALF_WIDTH - 0.5, b + 0.1) if k == 0 else (HALF_WIDTH + 0.5, a - 0.1)
            top, foot = y + 1.6, y + 0.2
            length = math.hypot(edge_x - wall_x, top - foot)
            angle = math.degrees(math.atan2(foot - top, edge_x - wall_x))
            out.append({"name": "Jamb%d_%d" % (index, k),
                        "transform": {"position": [(wall_x + edge_x) / 2, (top + foot) / 2, 0],
                                      "rotation": [0, 0, angle], "scale": [length, 0.5, 3.5]},
                        "components": [{"type": "MeshRenderer", "mesh": "RoundedBox", "material": "Wall"},
                                       {"type": "BoxCollider"}]})
        return out

    def build(self, name, mirror=False):
        """The design object: holder first (pieces, then the camera-switch trigger), then scenery."""
        where = self.where(name)
        d = self.read(name)
        pieces = [self.piece(where, p, mirror, i) for i, p in enumerate(d.get("pieces", []))]
        cam_y = d.get("camera", CAMERA_Y)
        if not _is_number(cam_y) or not (-SEGMENT_HEIGHT < cam_y < 0):
            raise DesignError("%s: camera must be a height between 0 and -40" % where)
        holder_children = pieces + [{
            "name": "CamTrigger", "transform": {"position": [0, cam_y, 0], "scale": [2 * HALF_WIDTH, 1, 4]},
            "components": [{"type": "BoxCollider", "isTrigger": True}, {"type": "CamChange"}]}]
        if len(holder_children) > 4:
            for i in range(4):
                p = d["pieces"][i] if i < len(d["pieces"]) else {}
                if not str(p.get("piece", "")).startswith("gate"):
                    raise DesignError("%s: a holder of %d children needs gates as its first four pieces "
                                      "(piece %d is '%s')" % (where, len(holder_children), i, p.get("piece")))
        children = [{"name": "Holder", "children": holder_children}]
        scenery = [self.scenery(where, s, mirror, i) for i, s in enumerate(d.get("scenery", []))]
        for i, p in enumerate(pieces):
            scenery.extend(self.wall_jambs(p, i))
        if scenery:
            children.append({"name": "Scenery", "children": scenery})
        hints = d.get("hints", [])
        if hints and self.hints_available:
            hs = []
            for i, h in enumerate(hints):
                if not isinstance(h, dict) or not set(h) <= {"at", "isSecond"}:
                    raise DesignError("%s hint %d: a hint is {\"at\": [x, y]} with an optional \"isSecond\": true"
                                      % (where, i))
                _check_point("%s hint %d" % (where, i), h.get("at"))
                if not isinstance(h.get("isSecond", False), bool):
                    raise DesignError("%s hint %d: isSecond must be true or false" % (where, i))
                o = {"prefab": "%s/tutorial_trigger.json" % PREFAB_DIR, "name": "Hint%d" % i,
                     "transform": {"position": [0, h["at"][1], 0]}}
                if h.get("isSecond"):
                    o["components"] = [{"type": "TutorialCaller", "isSecond": True}]
                hs.append(o)
            children.append({"name": "Hints", "children": hs})
        elif hints:
            self.notes.append("%s: %d colour-lesson trigger(s) left out: the game has no TutorialCaller "
                              "prefab (prefabs/course/tutorial_trigger.json) yet" % (where, len(hints)))
        return {"name": "Design", "children": children}

    def levels(self):
        if self._levels is not None:
            return self._levels
        label = "%s/levels.json" % self.label
        table = load_json(os.path.join(self.dir, "levels.json"), label)
        rows = table.get("levels") if isinstance(table, dict) else None
        if not isinstance(rows, list) or len(rows) != LEVEL_COUNT:
            raise DesignError("%s: \"levels\" must list %d levels" % (label, LEVEL_COUNT))
        for i, row in enumerate(rows):
            if not isinstance(row, dict) or row.get("level") != i or isinstance(row.get("level"), bool):
                raise DesignError("%s: entry %d must be the object of level %d" % (label, i, i))
            slots = row.get("slots")
            if not isinstance(slots, list) or len(slots) != SLOT_COUNT:
                raise DesignError("%s: level %d needs %d slot designs" % (label, i, SLOT_COUNT))
            for k, ref in enumerate(slots):
                if not isinstance(ref, str) or not NAME.match(ref[:-1] if ref.endswith("~") else ref):
                    raise DesignError("%s: level %d slot %d: expected the name of a design (a text such as "
                                      "\"peg-fan\" or \"peg-fan~\"), not %s" % (label, i, k, json.dumps(ref)[:40]))
        self._levels = rows
        return rows

    def slot_designs(self, slot):
        """The 21 design objects of one slot, for levels 0 to 20 (child indices 2 to 22)."""
        out = []
        for row in self.levels():
            ref = row["slots"][slot]
            mirror = ref.endswith("~")
            name = ref.rstrip("~")
            d = self.build(name, mirror)
            d["name"] = "L%02d %s%s" % (row["level"], name, " mirrored" if mirror else "")
            d["active"] = False
            out.append(d)
            self.placed.append((name, d))
        return out

    def unused(self):
        used = {s.rstrip("~") for row in self.levels() for s in row["slots"]}
        return [n for n in self.names() if n not in used]
