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
piece's own component (CalcBrick, NextCup, CountWall, ObjectTweens, WindArea), except "angle", a
turn of the whole piece in the plane of the course in degrees (a tilted bar sheds the balls). The pieces become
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

SEGMENT_HEIGHT = 40.0
HALF_WIDTH = 10.0
LEVEL_COUNT = 21
SLOT_COUNT = 6
CAMERA_Y = -37.0
PREFAB_DIR = "prefabs/course"
PIECE_COMPONENTS = ("CalcBrick", "NextCup", "CountWall", "ObjectTweens", "WindArea")


class DesignError(Exception):
    pass


def _num_pair(v):
    return isinstance(v, (list, tuple)) and len(v) == 2 and all(isinstance(c, (int, float)) for c in v)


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
    def __init__(self, scenes_dir):
        self.scenes = scenes_dir
        self.dir = os.path.join(scenes_dir, "designs")
        self._prefabs = {}
        self.hints_available = os.path.exists(os.path.join(scenes_dir, PREFAB_DIR, "tutorial_trigger.json"))
        self.notes = []

    def prefab(self, name):
        if name not in self._prefabs:
            path = os.path.join(self.scenes, PREFAB_DIR, name + ".json")
            if not os.path.exists(path):
                raise DesignError("no piece prefab '%s' (%s)" % (name, os.path.relpath(path, self.scenes)))
            with open(path) as f:
                self._prefabs[name] = json.load(f)
        return self._prefabs[name]

    def read(self, name):
        path = os.path.join(self.dir, name + ".json")
        if not os.path.exists(path):
            raise DesignError("levels.json names design '%s', but there is no designs/%s.json" % (name, name))
        try:
            with open(path) as f:
                d = json.load(f)
        except json.JSONDecodeError as e:
            raise DesignError("designs/%s.json: not valid JSON: %s" % (name, e))
        if not isinstance(d, dict):
            raise DesignError("designs/%s.json: expected an object" % name)
        known = {"about", "pieces", "scenery", "hints", "camera"}
        for k in d:
            if k not in known:
                raise DesignError("designs/%s.json: unknown key '%s'" % (name, k))
        if not isinstance(d.get("pieces", []), list):
            raise DesignError("designs/%s.json: pieces must be a list" % name)
        return d

    def names(self):
        return sorted(f[:-5] for f in os.listdir(self.dir) if f.endswith(".json") and f != "levels.json")

    # ------------------------------------------------------------------ building

    def piece(self, where, entry, mirror, index):
        if not isinstance(entry, dict) or "piece" not in entry:
            raise DesignError("%s: piece %d needs a \"piece\" name" % (where, index))
        name = entry["piece"]
        base = self.prefab(name)
        at = entry.get("at")
        _check_point("%s piece %d (%s)" % (where, index, name), at)
        x, y = at
        if mirror:
            x = -x
        values = {k: v for k, v in entry.items() if k not in ("piece", "at", "name", "angle")}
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
        comp, owner = _find_component(base, PIECE_COMPONENTS)
        if values and comp is None:
            raise DesignError("%s: piece '%s' has no values to set" % (where, name))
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
        where = "designs/%s.json" % name
        d = self.read(name)
        pieces = [self.piece(where, p, mirror, i) for i, p in enumerate(d.get("pieces", []))]
        cam_y = d.get("camera", CAMERA_Y)
        if not isinstance(cam_y, (int, float)) or not (-SEGMENT_HEIGHT < cam_y < 0):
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
                _check_point("%s hint %d" % (where, i), h.get("at"))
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
        path = os.path.join(self.dir, "levels.json")
        with open(path) as f:
            table = json.load(f)
        rows = table.get("levels")
        if not isinstance(rows, list) or len(rows) != LEVEL_COUNT:
            raise DesignError("designs/levels.json: \"levels\" must list %d levels" % LEVEL_COUNT)
        for i, row in enumerate(rows):
            if row.get("level") != i:
                raise DesignError("designs/levels.json: entry %d is for level %s" % (i, row.get("level")))
            slots = row.get("slots")
            if not isinstance(slots, list) or len(slots) != SLOT_COUNT:
                raise DesignError("designs/levels.json: level %d needs %d slot designs" % (i, SLOT_COUNT))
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
        return out

    def unused(self):
        used = {s.rstrip("~") for row in self.levels() for s in row["slots"]}
        return [n for n in self.names() if n not in used]
