#!/usr/bin/env python3
"""Writes scenes/game.json: the game scene with its managers, launcher, ball
pool, six segment slots of 21 designs, goal cup, catchers, camera rig, HUD and
materials. The segment designs are the designers' files under scenes/designs/ (see
tools/scenegen/designs.py for their form); scenes/designs/levels.json places them.

Run from the repository root: tools/scenegen/make_game_scene.py [--designs DIR] [--check]
(--designs reads the designs and levels.json from DIR instead; --check builds the scene and checks
it against the game's limits without writing anything). A design the game would refuse is refused
here, with the design and the piece named, and nothing is written.
"""
import argparse
import json
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import designs  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENES = os.path.join(ROOT, "scenes")
UI_ASSETS = os.path.join(ROOT, "assets", "ui")

SLOT_COUNT = 6
DESIGNS_PER_SLOT = 21
SEGMENT_HEIGHT = 40.0
# The top of the first segment. The box starts at 13.5, inside it; the goal for n segments sits
# at the foot of the last one (GoalSet: -105 for three, 40 lower per further segment).
SLOT_TOP = 15.0
COURSE_Z = -1.5
HALF_WIDTH = 10.0  # inner half width of the channel
BALL_LAYER = 13

def write_png(path, width, height, pixel):
    """A small RGBA PNG; pixel(x, y) gives (r, g, b, a) 0..255 with y = 0 the top row."""
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xffffffff)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def rounded_box(size, radius, fill, border=None, border_width=0, shadow=0):
    """pixel() of a rounded rectangle with an optional inner border and a soft drop shadow below."""
    def px(x, y):
        cx, cy = x + 0.5, y + 0.5
        def dist(ox, oy):
            # Distance outside the rounded rectangle (negative inside), of the box moved by (ox, oy).
            hx, hy = size / 2 - radius - 1, size / 2 - radius - 1 - shadow / 2
            qx = abs(cx - size / 2 - ox) - hx
            qy = abs(cy - (size - shadow) / 2 - oy) - hy
            return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
        d = dist(0, 0)
        if d > 0.5:
            if shadow:
                ds = dist(0, shadow)
                a = max(0.0, min(1.0, 0.5 - ds / 3)) * 70
                return (27, 35, 64, int(a))
            return (0, 0, 0, 0)
        cov = max(0.0, min(1.0, 0.5 - d))
        col = fill
        if border and d > -border_width:
            col = border
        return (col[0], col[1], col[2], int(col[3] * cov))
    return px


def write_ui_sprites():
    """The store's card and tab looks: plain and selected skin cards, and the two tab states."""
    os.makedirs(UI_ASSETS, exist_ok=True)
    write_png(os.path.join(UI_ASSETS, "card.png"), 64, 64,
              rounded_box(64, 14, (255, 255, 255, 255), (214, 222, 238, 255), 4, shadow=6))
    write_png(os.path.join(UI_ASSETS, "card_selected.png"), 64, 64,
              rounded_box(64, 14, (255, 251, 230, 255), (54, 196, 107, 255), 7, shadow=6))
    write_png(os.path.join(UI_ASSETS, "tab_on.png"), 64, 64,
              rounded_box(64, 24, (255, 255, 255, 255), (255, 255, 255, 255), 0, shadow=6))
    write_png(os.path.join(UI_ASSETS, "tab_off.png"), 64, 64,
              rounded_box(64, 24, (255, 255, 255, 120), None, 0))


UI_SPRITES = {
    "Card": {"texture": "assets/ui/card.png", "border": [20, 20, 20, 20]},
    "CardSelected": {"texture": "assets/ui/card_selected.png", "border": [20, 20, 20, 20]},
    "TabOn": {"texture": "assets/ui/tab_on.png", "border": [28, 28, 28, 28]},
    "TabOff": {"texture": "assets/ui/tab_off.png", "border": [28, 28, 28, 28]},
}


def comp(type_, **fields):
    d = {"type": type_}
    d.update(fields)
    return d


def obj(name, components=None, children=None, position=None, rotation=None, scale=None, **extra):
    o = {"name": name}
    t = {}
    if position is not None:
        t["position"] = list(position)
    if rotation is not None:
        t["rotation"] = list(rotation)
    if scale is not None:
        t["scale"] = list(scale) if isinstance(scale, (list, tuple)) else scale
    if t:
        o["transform"] = t
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    o.update(extra)
    return o


def wall(name, position, size, material="Wall", rotation=None, mesh="Box"):
    """A static box: a mesh scaled to its size and a collider of the same size."""
    return obj(name, position=position, rotation=rotation, scale=list(size),
               components=[comp("MeshRenderer", mesh=mesh, material=material), comp("BoxCollider")])


def materials():
    def std(color, emission="#000000", gloss=0.3, metallic=0.0, shader="Standard"):
        return {"shader": shader, "_Color": color, "_EmissionColor": emission,
                "_Glossiness": gloss, "_Metallic": metallic}
    m = {
        "Ball": std("#35d0ff", "#0c3a4a", 0.6),
        "Cup": std("#35d0ff", "#0c3a4a", 0.4),
        "Trail": {"shader": "Particles/Alpha Blended", "_TintColor": "#ffffffff", "_Color": "#7fe6ffff"},
        "NextCupEffect": {"shader": "Particles/Additive", "_TintColor": "#4fd8ff80"},
        "Brick0": std("#35d0ff", "#0a2f3c", 0.5),
        "Brick1": std("#ff4f8b", "#3c0a1e", 0.5),
        "Wall": std("#f4f1ea", "#000000", 0.2),
        "Cube": std("#7cc4ec", "#000000", 0.05),
        "Box": std("#ffcc33", "#2a1f00", 0.4),
        "Goal": std("#ffd24a", "#2a2000", 0.3),
        "GoalGlass": {"shader": "Transparent", "_Color": "#ffffff40", "_Glossiness": 0.8},
        "Bar": std("#5b6cff", "#0a0f3c", 0.4),
        "Spike": std("#ff3b3b", "#3c0808", 0.5),
        "GateRim": std("#2e3856", "#000000", 0.3),
        "WallPiece": std("#5ad16a", "#0c2a10", 0.4),
        "CupGlow": {"shader": "Particles/Additive", "_TintColor": "#ffffff60"},
        "Hint": std("#ffffff", "#404040", 0.2),
        "Wind": {"shader": "Transparent", "_Color": "#ffffff22", "_Glossiness": 0.1},
        "StoreBack": std("#8ea0ff", "#1a2260", 0.1),
    }
    # Colour sources of the six skins, state A and state B.
    for name, look in zip(SKIN_SOURCE_NAMES, SKIN_LOOKS):
        for k in range(2):
            m["%s%s" % (name, "AB"[k])] = std(look["ball"][k], look["ballEm"][k])
    # The state marks on the gates (the "Shapes" setting shows them): a ring on the gates that take
    # state A, a cross on those that take state B.
    m["GateMark0"] = {"shader": "Particles/Alpha Blended", "_TintColor": "#80808080", "_MainTex": "markring"}
    m["GateMark1"] = {"shader": "Particles/Alpha Blended", "_TintColor": "#80808080", "_MainTex": "markcross"}
    return m


# The six skins' looks in their two colour states. Gates take only balls of their own state, so every
# skin keeps the code the game teaches: state A in the cyan family, state B in the pink family, each
# in the skin's own material (the popcorn's fluff, the coin's and the jewel's metal, the candy's
# stripes, whose colour is in its texture over a pale ball colour). "gate" is the skin's pair of gate
# colours (BallController.brickColSet entries 2s and 2s + 1) and "cup" its transfer-cup colours.
SKIN_SOURCE_NAMES = ["Default", "Popcorn", "Coin", "Jewelry", "Star", "Candy"]
SKIN_LOOKS = [
    {"ball": ("#35d0ff", "#f0285f"), "ballEm": ("#0c3a4a", "#4a0a1a"),
     "gate": ("#35d0ff", "#f0285f"), "gateEm": ("#0a2f3c", "#3c0a16")},
    {"ball": ("#34c2f6", "#f63a6c"), "ballEm": ("#0a3042", "#4a0e20"),
     "gate": ("#45d0ff", "#f0305f"), "gateEm": ("#0a2f3c", "#3c0a16"),
     "cup": ("#34c2f6", "#f63a6c"), "cupEm": ("#0a3042", "#4a0e20")},
    {"ball": ("#3cc6f5", "#f0306a"), "ballEm": ("#0a3446", "#460c20"),
     "gate": ("#2fbdf0", "#e82c60"), "gateEm": ("#0a2f3c", "#3c0a16"),
     "cup": ("#3cc6f5", "#f0306a"), "cupEm": ("#0a3446", "#460c20")},
    {"ball": ("#3fe0ff", "#f02c66"), "ballEm": ("#0a3a48", "#480a1e"),
     "gate": ("#35d6ff", "#ea2a60"), "gateEm": ("#0a2f3c", "#3c0a16")},
    {"ball": ("#40cdfa", "#f53a6e"), "ballEm": ("#0c3646", "#4a0e20"),
     "gate": ("#45d2ff", "#ee3064"), "gateEm": ("#0a2f3c", "#3c0a16")},
    {"ball": ("#a8e6ff", "#ffb4c8"), "ballEm": ("#0a2a36", "#360a16"),
     "gate": ("#35c8ff", "#f0285f"), "gateEm": ("#0a2f3c", "#3c0a16"),
     "cup": ("#35c8ff", "#f0285f"), "cupEm": ("#0a3446", "#460c20")},
]


def ball_template():
    return obj("BallTemplate", active=False, layer=BALL_LAYER, tag="Ball", components=[
        comp("MeshRenderer", mesh="Sphere", material="Ball"),
        comp("SphereCollider", radius=0.1),
        comp("Rigidbody", mass=1.0, constraints=4),
        comp("TrailRenderer", time=0.2, startWidth=0.5, endWidth=0.0, material="Trail",
             startColor="#ffffffb0", endColor="#ffffff00"),
        comp("BallState"),
    ])


def launcher():
    # The balls start packed tighter than they end up (they grow as they appear), so the box leaves
    # them room to spread, and its sides lean out towards the mouth: turned over, no ring of balls
    # can wedge between them and stay behind.
    box = obj("Box", children=[
        wall("BoxBottom", (0, -1.05, 0), (3.2, 0.3, 1.4), material="Box"),
        wall("BoxLeft", (-1.72, 0.05, 0), (0.3, 2.5, 1.4), material="Box", rotation=(0, 0, 10)),
        wall("BoxRight", (1.72, 0.05, 0), (0.3, 2.5, 1.4), material="Box", rotation=(0, 0, -10)),
        # The lid hinges at its left edge; "IsOpen" swings it up and away.
        obj("Lid", position=(-1.95, 1.3, 0), rotation=(0, 0, 100), children=[
            wall("LidPlate", (1.95, 0, 0), (3.9, 0.25, 1.4), material="Box")]),
    ])
    return obj("Launcher", position=(0, 13.5, COURSE_Z), components=[
        comp("Rigidbody", isKinematic=True, useGravity=False),
        comp("DragTranslate", damping=14.0, axes=[1, 0, 0], useLimit=True, limit=7.5, enabled=False),
        comp("FingerTracker"),
        comp("BoxAnimator", lid="./Box/Lid", openEuler=[0, 0, 100], closedEuler=[0, 0, 0]),
        comp("BallMove", boxAnim="."),
    ], children=[box])


def slot(i, library):
    """Segment slot i: its origin is the top of its segment, 40 above the next one. Children 0 and
    1 are the channel walls and the backdrop; 2 to 22 the designs of levels 0 to 20."""
    top = SLOT_TOP - SEGMENT_HEIGHT * i
    frame = obj("Frame", children=[
        wall("LeftWall", (-HALF_WIDTH - 0.5, -SEGMENT_HEIGHT / 2, 0), (1, SEGMENT_HEIGHT + 0.2, 4)),
        wall("RightWall", (HALF_WIDTH + 0.5, -SEGMENT_HEIGHT / 2, 0), (1, SEGMENT_HEIGHT + 0.2, 4)),
    ])
    backdrop = obj("Backdrop", children=[
        wall("Back", (0, -SEGMENT_HEIGHT / 2, 2.6), (2 * HALF_WIDTH + 2, SEGMENT_HEIGHT, 1), material="Cube"),
    ])
    children = [frame, backdrop] + library.slot_designs(i)
    return obj("Slot%d" % i, position=(0, top, COURSE_Z),
               components=[comp("StageListController"), comp("StageNameSet")], children=children)


def goal():
    """GoalSet puts this object at the foot of the stage; the cup below it resets to (0, -3, 0)."""
    return obj("Goal", position=(0, -105, COURSE_Z), components=[comp("GoalSet")], children=[
        {"prefab": "%s/goal_cup.json" % PREFAB_DIR, "name": "GoalCup"}])


def ui(name, pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), components=None, children=None, active=True,
       pivot=(0.5, 0.5), rotation_z=None):
    rt = comp("RectTransform", anchorMin=list(anchor), anchorMax=list(anchor), pivot=list(pivot),
              anchoredPosition=list(pos), sizeDelta=list(size))
    o = obj(name, components=[rt] + (components or []), children=children,
            rotation=(0, 0, rotation_z) if rotation_z else None)
    if not active:
        o["active"] = False
    return o


def stretch(name, components=None, children=None, active=True, scale=None):
    rt = comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    o = obj(name, components=[rt] + (components or []), children=children, scale=scale)
    if not active:
        o["active"] = False
    return o


def text(value, size, color="#ffffff", align="MiddleCenter", outline="#1b2340", outline_width=None):
    """A label with a dark outline thick enough to read over the course at phone size."""
    c = comp("Text", text=value, fontSize=size, color=color, alignment=align, raycastTarget=False)
    if outline:
        c["outlineColor"] = outline
        c["outlineWidth"] = outline_width if outline_width is not None else round(size * 0.09, 1)
    return c


def image(sprite=None, color="#ffffff", raycast=None, **extra):
    c = comp("Image", color=color, **extra)
    if sprite:
        c["sprite"] = sprite
    if raycast is not None:
        c["raycastTarget"] = raycast
    return c


def round_button(name, pos, size, face, edge, label, click, anchor=(0.5, 0.5), active=True, label_size=None,
                 icon=None, extra_children=None):
    """A big rounded button: a darker base, the coloured face 12 units higher, an
    outlined label (and an icon before it)."""
    w, h = size
    label_size = label_size or int(h * 0.42)
    children = [ui("Face", pos=(0, 6), size=(w, h - 12), components=[image("Pill", face, raycast=False)]),
                ui("Shine", pos=(0, h * 0.2), size=(w - h * 0.6, h * 0.22),
                   components=[image("Pill", "#ffffff40", raycast=False)])]
    label_x = 0
    if icon:
        children.append(ui("Icon", pos=(-w / 2 + h * 0.55, 6), size=(h * 0.55, h * 0.55),
                           components=[image(icon, "#ffffff", raycast=False)]))
        label_x = h * 0.4
    children.append(ui("Label", pos=(label_x, 8), size=(w - 40, h - 20), components=[text(label, label_size)]))
    children += extra_children or []
    return ui(name, pos=pos, size=(w, h), anchor=anchor, active=active,
              components=[image("Pill", edge), comp("Button", onClick=click, pressedScale=0.93)],
              children=children)


def icon_button(name, pos, size, sprite, click, anchor, face="#ffffff", edge="#c9d3e6", icon_color="#3b4a6b",
                children=None):
    """A round icon button: a white disc on a shaded rim with the icon in the middle."""
    return ui(name, pos=pos, size=(size, size), anchor=anchor,
              components=[image("Circle", edge), comp("Button", onClick=click, pressedScale=0.92)],
              children=(children or []) + [
                  ui("Face", pos=(0, 5), size=(size - 10, size - 10), components=[image("Circle", face, raycast=False)]),
                  ui("Icon", pos=(0, 5), size=(size * 0.56, size * 0.56),
                     components=[image(sprite, icon_color, raycast=False)])])


RANK_ROWS = 10
RANK_STEP = 147
FACE_COUNT = 35
FACE_CELL = 128
FACE_COLS = 7
FACE_ROWS = 5
FACES_PNG = "assets/ui/faces.png"
FLYING_COINS = 30


def face_sprites():
    """Face0 .. Face34: the cells of the face atlas (rows from the top; rects count from the bottom)."""
    out = {}
    for i in range(FACE_COUNT):
        col, row = i % FACE_COLS, i // FACE_COLS
        out["Face%d" % i] = {"texture": FACES_PNG,
                             "rect": [col * FACE_CELL, (FACE_ROWS - 1 - row) * FACE_CELL, FACE_CELL, FACE_CELL]}
    return out


def rank_row(i):
    """An opponent row: rank text, face, nickname (children 0, 1, 2)."""
    return ui("Row%d" % i, pos=(0, -441 + RANK_STEP * i), size=(800, 128),
              components=[image("RoundedRect", "#ffffff", raycast=False)], children=[
        ui("Rank", pos=(-290, 0), size=(190, 100), components=[text("#0", 48, "#5b6a8a", "MiddleLeft", None)]),
        ui("Face", pos=(-115, 0), size=(104, 104), components=[image("Face0", raycast=False)]),
        ui("Name", pos=(160, 0), size=(420, 100), components=[text("", 50, "#2b3452", "MiddleLeft", None)]),
    ])


def player_row():
    """The player's row at height 0: rank (child 0), picture (1), total score (2), then the label."""
    return ui("Player", pos=(0, 0), size=(820, 140),
              components=[image("RoundedRect", "#ff9f1c", raycast=False)], children=[
        ui("Rank", pos=(-300, 0), size=(200, 110), components=[text("#16433", 50, "#ffffff", "MiddleLeft")]),
        ui("Face", pos=(-115, 0), size=(112, 112), components=[image("Circle", "#ffffff", raycast=False)], children=[
            ui("Star", size=(78, 78), components=[image("Crown", "#ff9f1c", raycast=False)])]),
        ui("Total", pos=(270, 0), size=(220, 110), components=[text("0", 50, "#ffffff", "MiddleRight")]),
        ui("You", pos=(40, 0), size=(200, 110), components=[text("YOU", 54, "#ffffff", "MiddleLeft")]),
    ])


def ranking_panel():
    """The window of the world list: ten opponent rows scrolling past the player's row, clipped to five rows."""
    rows = [rank_row(i) for i in range(RANK_ROWS)]
    return ui("RankPanel", pos=(0, 80), size=(1000, 740),
              components=[comp("RectMask"),
                          comp("RankingManager", faces=["Face%d" % i for i in range(FACE_COUNT)],
                               effectSet=["/HUD/EndingSet/RankFlash0", "/HUD/EndingSet/RankFlash1"],
                               currentScoreText="/HUD/EndingSet/Scores/Score/Value",
                               bestScoreText="/HUD/EndingSet/Scores/Best/Value",
                               addRankText="/HUD/EndingSet/AddRank")],
              children=rows + [player_row()])


def ending_set():
    """The clear screen: title, score and best, the ranking window and its flashes."""
    def score_box(name, x, label, color):
        return ui(name, pos=(x, 0), size=(360, 130), components=[image("Pill", "#1b234099", raycast=False)],
                  children=[ui("Label", pos=(0, 34), size=(340, 50), components=[text(label, 38, color, outline=None)]),
                            ui("Value", pos=(0, -18), size=(340, 80), components=[text("0", 64)])])
    return ui("EndingSet", size=(1080, 1920), children=[
        ui("Title", pos=(0, 640), size=(1000, 150), components=[text("STAGE CLEAR!", 106, "#ffd84a", outline_width=10)]),
        ui("Scores", pos=(0, 510), size=(800, 130), children=[
            score_box("Score", -200, "SCORE", "#9fe8ff"), score_box("Best", 200, "BEST", "#ffd84a")]),
        ui("PanelBack", pos=(0, 80), size=(900, 760), components=[image("RoundedRect", "#1b2340b0", raycast=False)]),
        ranking_panel(),
        ui("RankFlash0", pos=(0, 80), size=(820, 140), active=False,
           components=[image("Glow", "#ffffff", raycast=False), comp("RankingEffect")]),
        ui("RankFlash1", pos=(0, 80), size=(300, 300), active=False,
           components=[image("Star", "#ffffff", raycast=False), comp("RankingEffect", effectScale=[2.2, 2.2, 1])]),
        ui("AddRank", pos=(300, 170), size=(300, 110), active=False, components=[text("+3", 84, "#ffffff", outline="#2f9e44")]),
    ])


def switch(name, y, icon, label, op):
    """A settings row: icon, label and a switch (child 0 its track, child 1 its knob, on the right when on)."""
    return ui(name + "Row", pos=(0, y), size=(700, 150), children=[
        ui("Icon", pos=(-270, 0), size=(100, 100), components=[image(icon, "#3b4a6b", raycast=False)]),
        ui("Label", pos=(-60, 0), size=(300, 100), components=[text(label, 60, "#3b4a6b", "MiddleLeft", None)]),
        ui(name, pos=(220, 0), size=(220, 110),
           components=[image(None, "#00000000"), comp("Button", onClick=on_click("/UIManager", "UIManager", op))],
           children=[
               ui("State", size=(220, 110), components=[image("assets/ui/switch_on.png", raycast=False)]),
               ui("Knob", pos=(55, 0), size=(96, 96), components=[image("Circle", "#ffffff", raycast=False)]),
           ]),
    ])


def setting_panel():
    return ui("SettingPanel", pos=(0, 80), size=(820, 560), active=False,
              components=[image("RoundedRect", "#ffffff")], children=[
        ui("Header", pos=(0, 210), size=(820, 140), components=[image("RoundedRect", "#5b6cff", raycast=False)],
           children=[ui("Title", size=(700, 120), components=[text("SETTINGS", 74)])]),
        switch("SoundSwitch", 20, "Speaker", "SOUND", "OnOffAudioBtn"),
        switch("HapticSwitch", -160, "Vibrate", "VIBRATION", "OnOffHapticBtn"),
        icon_button("Close", (-20, -20), 110, "Cross", on_click("/UIManager", "UIManager", "OnOffSettingPanel"),
                    anchor=(1, 1), face="#ff5a5a", edge="#c23b3b", icon_color="#ffffff"),
    ])


def hud():
    """The heads-up display: stage label, fill bar, coin counters, start-screen buttons, settings panel,
    stage-end screens with the bonus gauge, the flying coins of the payout, the store screen and the
    tutorials."""
    first_tuto, colour_tuto, touch_area = tutorials()
    coins = [ui("Coin%d" % k, size=(96, 96), active=False, components=[image("Coin", "#ffd24a", raycast=False)])
             for k in range(FLYING_COINS)]
    return obj("HUD", components=[comp("Canvas", sortingOrder=10)], children=[
        # The dimming goes under every HUD element: the label and the coin counters stay bright.
        stretch("BlackBG", active=False, components=[image(None, "#0b1020b0")]),
        ui("StageText", pos=(0, -150), size=(900, 130), anchor=(0.5, 1),
           components=[text("STAGE 1", 92, outline_width=9)]),
        # The fill text rides on the bar's background, so it shows and hides with the bar.
        ui("FillBG", pos=(0, -375), size=(760, 64), anchor=(0.5, 1), active=False,
           components=[image("Pill", "#1b2340c0", raycast=False)], children=[
            ui("FillText", pos=(0, 88), size=(600, 100), components=[text("0 / 50", 76, "#ffffff", outline_width=8)])]),
        ui("Fill", pos=(0, -375), size=(744, 48), anchor=(0.5, 1), active=False,
           components=[image("Pill", "#ffd24a", raycast=False, imageType="Filled", fillAmount=0)]),
        ui("EffectCoinSet", pos=(40, -270), size=(230, 96), anchor=(0, 1), pivot=(0, 0.5),
           components=[image("Pill", "#1b234099", raycast=False)], children=[
            ui("EffectCoinParent", pos=(-67, 0), size=(80, 80), children=[
                ui("EffectCoin", size=(80, 80), components=[image("Coin", "#ffd24a", raycast=False)])]),
            ui("EffectCoinTextParent", pos=(40, 0), size=(120, 90), children=[
                ui("EffectCoinText", size=(120, 90), components=[text("0", 60, align="MiddleLeft")])]),
        ]),
        icon_button("SettingBtn", (100, -100), 130, "Gear", on_click("/UIManager", "UIManager", "OnOffSettingPanel"),
                    anchor=(0, 1)),
        ui("CoinLine", pos=(-190, -100), size=(620, 280), anchor=(1, 1),
           components=[image("Glow", "#ffffff00", raycast=False)]),
        ui("CoinUI", pos=(-190, -100), size=(300, 104), anchor=(1, 1),
           components=[image("Pill", "#1b2340b0", raycast=False)], children=[
            ui("CoinIcon", pos=(-112, 0), size=(104, 104), components=[image("Coin", "#ffd24a", raycast=False)]),
            ui("CoinText", pos=(40, 0), size=(190, 100), components=[text("0", 62, align="MiddleLeft")]),
        ]),
        # Children 0 and 1 are the new-skin badge.
        ui("StoreBtn", pos=(-120, 210), size=(170, 170), anchor=(1, 0),
           components=[image("Circle", "#ffb21c"), comp("Button", onClick=on_click("/UIManager", "UIManager",
                                                                                     "OnStoreBtn"), pressedScale=0.92)],
           children=[
               ui("Badge", pos=(62, 62), size=(62, 62), active=False,
                  components=[image("Circle", "#ff3b3b", raycast=False), comp("OtherTweens", myType=6)]),
               ui("BadgeText", pos=(62, 64), size=(62, 62), active=False, children=[
                   # A hand that points at the new skin's store, once.
                   ui("Hand", pos=(-200, -70), size=(130, 130), rotation_z=-90,
                      components=[image("Hand", "#ffffff", raycast=False), comp("OtherTweens", myType=7)])],
                  components=[text("!", 46, outline=None)]),
               ui("Icon", pos=(0, 8), size=(96, 96), components=[image("Bag", "#ffffff", raycast=False)]),
               ui("Label", pos=(0, -112), size=(240, 70), components=[text("SKINS", 48)]),
           ]),
        ending_set(),
        rv_gauge(),
        round_button("RvGetBtn", (0, -690), (640, 160), "#ff9f1c", "#c9700a", "BONUS COINS",
                     on_click("/HUD/RVGauge", "RVManager", "GetRVBtn"), active=False, icon="Play", label_size=58),
        round_button("NextBtn", (0, -865), (440, 130), "#36c46b", "#23894a", "NEXT",
                     on_click("/UIManager", "UIManager", "OnNextBtn"), active=False, label_size=66),
        round_button("RetryBtn", (0, -200), (560, 170), "#ff5a5a", "#c23b3b", "RETRY",
                     on_click("/GameEventManager", "GameEventManager", "OnFailStage", "/HUD/RetryBtn"),
                     active=False, label_size=80, extra_children=[
                         ui("Headline", pos=(0, 420), size=(1000, 170), components=[text("STAGE FAILED", 110, "#ff8a8a",
                                                                                            outline_width=10)]),
                         ui("Hint", pos=(0, 270), size=(900, 100),
                            components=[text("Get 50 balls into the cup!", 54)])]),
        # Right of the bonus button's end (x 860 of 1080) on every narrow screen, and above the
        # store button of the start screen.
        ui("CPUI", pos=(-105, 460), size=(190, 190), anchor=(1, 0), active=False,
           components=[image(None, "#ffffff00")]),
        first_tuto,
        # Over the start screen's hint and promotion tile that it is opened from.
        setting_panel(),
        ui("ActionCoinSet", pos=(0, -430), size=(10, 10), children=coins),
        store_screen(),
        colour_tuto,
        touch_area,
    ])


STORE_X = 80.0  # the store preview stands beside the course, out of its way

SKIN_NAMES = ["CLASSIC", "POPCORN", "COIN", "JEWEL", "STAR", "CANDY"]
SKIN_PRICES = [0, 100, 200, 300, 500, 500]
# The icon of each skin button: sprite, colour, rotation.
SKIN_ICONS = [("Circle", "#35d0ff", 0), ("Circle", "#34c2f6", 0), ("Coin", "#3cc6f5", 0),
              ("Square", "#3fe0ff", 45), ("Star", "#40cdfa", 0), ("Circle", "#35c8ff", 0)]


def on_click(target, type_, op, arg=None):
    return [dict(target=target, type=type_, op=op, **({"arg": arg} if arg is not None else {}))]


def zone_value(gauge, z):
    """The bonus multiplier of gauge 0..2 at arrow angle z (the table of RVManager)."""
    table = [(3, 3, 3), (3, 3, 5), (3, 2, 5), (3, 2, 3), (2, 2, 2),
             (2, 3, 2), (2, 5, 2), (2, 5, 3), (5, 5, 3), (5, 3, 3)]
    bounds = [(14, False), (32, False), (46, False), (90, True), (270, False), (315, False),
              (330, False), (331, False), (347, False)]
    row = 9
    for i, (b, inclusive) in enumerate(bounds):
        if z < b or (inclusive and z <= b):
            row = i
            break
    return table[row][gauge]


ZONE_COLOURS = {2: "#7fd6ff", 3: "#7dea7a", 5: "#ff6b9a"}


def rv_gauge():
    """The bonus gauge: three dials (children 0 to 2) of coloured rays by zone, and the arrow (child 3)."""
    radius = 190
    dials = []
    for g in range(3):
        rays = []
        for k in range(0, 61):
            # From 90 degrees (one side) through 0 to 270 (the other side), in 3-degree steps.
            z = (90 - 3 * k) % 360
            mid = (z - 1.5) % 360
            rays.append(ui("Ray%d" % k, pos=(0, 0), size=(16, radius), pivot=(0.5, 0), rotation_z=z,
                           components=[comp("Image", color=ZONE_COLOURS[zone_value(g, mid if k < 60 else z)],
                                            raycastTarget=False)]))
        labels = []
        for mul, centre in _zone_centres(g):
            import math
            a = math.radians(centre)
            labels.append(ui("X%d_%d" % (mul, int(centre)), pos=(-math.sin(a) * (radius + 55), math.cos(a) * (radius + 55)),
                             size=(140, 80), components=[text("x%d" % mul, 52, "#ffffff", outline="#1b2340")]))
        hub = ui("Hub", size=(110, 110), components=[comp("Image", sprite="Circle", color="#1b2340", raycastTarget=False)])
        dials.append(ui("Gauge%d" % g, pos=(0, 0), size=(10, 10), active=False, children=rays + [hub] + labels))
    arrow = ui("Arrow", size=(26, radius + 30), pivot=(0.5, 0), rotation_z=90, active=False,
               components=[comp("Image", sprite="Pill", color="#ffffff", raycastTarget=False)], children=[
                   ui("Tip", pos=(0, (radius + 30) / 2), size=(70, 70),
                      components=[comp("Image", sprite="Circle", color="#ffd24a", raycastTarget=False)])])
    return ui("RVGauge", pos=(0, -560), size=(10, 10), components=[comp("RVManager")], children=dials + [arrow])


def _zone_centres(g):
    """Where each zone of a dial is, for its label: (multiplier, centre angle) per run of equal zones."""
    runs = []
    angles = [(90 - a) % 360 for a in range(0, 181)]
    cur, start = None, None
    for a in angles:
        v = zone_value(g, a)
        if v != cur:
            if cur is not None:
                runs.append((cur, start, prev))
            cur, start = v, a
        prev = a
    runs.append((cur, start, prev))
    out = []
    for v, a0, a1 in runs:
        # Angles run downward through 0; unwrap before taking the middle.
        b0 = a0 if a0 <= 90 else a0 - 360
        b1 = a1 if a1 <= 90 else a1 - 360
        span = abs(b0 - b1)
        if span >= 10:
            out.append((v, ((b0 + b1) / 2) % 360))
    return out


def skin_button(i):
    sprite, colour, rot = SKIN_ICONS[i]
    price = SKIN_PRICES[i]
    children = [
        ui("Icon", pos=(0, 40), size=(150, 150) if i != 1 else (96, 96), rotation_z=rot,
           components=[comp("Image", sprite=sprite, color=colour, raycastTarget=False)],
           # Popcorn: a cluster of puffs rather than one ball.
           children=[ui("Puff%d" % k, pos=p, size=(84, 84), components=[
               comp("Image", sprite="Circle", color=c, raycastTarget=False)])
               for k, (p, c) in enumerate([((-38, -22), "#4fc8f0"), ((38, -18), "#8ae2ff"), ((0, 36), "#c4f0ff")])]
           if i == 1 else None),
        ui("Lock", pos=(0, 3), size=(264, 316), active=(i != 0),
           components=[comp("Image", sprite="Card", color="#1b2340c8", raycastTarget=False)], children=[
               ui("LockIcon", pos=(0, 45), size=(100, 100), components=[comp("Image", sprite="Lock", color="#ffffff",
                                                                            raycastTarget=False)]),
               ui("Price", pos=(25, -65), size=(200, 70), components=[text(str(price), 56, "#ffd24a",
                                                                            outline="#1b2340")]),
               ui("PriceCoin", pos=(-72, -65), size=(54, 54), components=[comp("Image", sprite="Coin", color="#ffd24a",
                                                                              raycastTarget=False)]),
           ]),
        ui("Name", pos=(0, -110), size=(260, 60), components=[text(SKIN_NAMES[i], 42, "#1b2340")]),
    ]
    if i == 1:
        # The gift's new-skin dot, pulsing.
        children.append(ui("RedDot", pos=(112, 142), size=(64, 64), active=False,
                           components=[comp("Image", sprite="Circle", color="#ff3b3b", raycastTarget=False),
                                       comp("OtherTweens", myType=6)]))
    x = [-330, 0, 330][i % 3]
    return ui("Skin%d" % i, pos=(x, -560), size=(300, 350), children=children,
              components=[comp("Image", sprite="Card", color="#ffffff"),
                          comp("Button", onClick=on_click("/StoreManager", "StoreManager", "ChangeSkin", i))])


STORE_HEADER = 250   # canvas units of the top band
STORE_WINDOW_BOTTOM = -150  # where the bottom panel starts (canvas y from the centre)


def store_screen():
    """The store's UI: a top band, a window onto the 3D preview, and the panel of tabs and skin buttons."""
    # The clear image takes every press on the store screen, so that no drag in the preview's
    # window reaches the launcher behind it.
    return stretch("StoreSet", active=False, components=[comp("Image", color="#00000000"), comp("ScreenCover", covered=[
        "/HUD/StageText", "/HUD/FillBG", "/HUD/EffectCoinSet", "/HUD/SettingBtn", "/HUD/CoinUI", "/HUD/StoreBtn",
        "/HUD/FirstTutoSet"])],
        children=[
        ui("Header", pos=(0, 0), size=(1080, STORE_HEADER), anchor=(0.5, 1), pivot=(0.5, 1),
           components=[comp("Image", color="#5b6cff")]),
        ui("HeaderBand", pos=(0, -STORE_HEADER), size=(1080, 18), anchor=(0.5, 1), pivot=(0.5, 1),
           components=[comp("Image", color="#3f4bd6")]),
        ui("Title", pos=(-150, -125), size=(600, 140), anchor=(0.5, 1),
           components=[text("SKINS", 110, "#ffffff", outline="#1b2340")]),
        ui("StoreCoinIcon", pos=(130, -125), size=(90, 90), anchor=(0.5, 1),
           components=[comp("Image", sprite="Coin", color="#ffd24a")]),
        ui("StoreCoin", pos=(280, -125), size=(200, 100), anchor=(0.5, 1),
           components=[text("0", 72, "#ffffff", "MiddleLeft", "#1b2340")]),
        ui("Close", pos=(-95, -125), size=(120, 120), anchor=(1, 1),
           components=[comp("Image", sprite="Circle", color="#ff5a5a"),
                       comp("Button", onClick=on_click("/UIManager", "UIManager", "OffStoreBtn"))],
           children=[ui("X", size=(64, 64), components=[comp("Image", sprite="Cross", color="#ffffff",
                                                                  raycastTarget=False)])]),
        ui("Panel", pos=(0, STORE_WINDOW_BOTTOM + 40), size=(1080, 1200), pivot=(0.5, 1),
           components=[comp("Image", sprite="Card", color="#eef3ff")]),
        ui("GoodTab", pos=(-255, -250), size=(470, 130),
           components=[comp("Image", sprite="TabOn", color="#ffb23f"),
                       comp("Button", onClick=on_click("/StoreManager", "StoreManager", "OnGoodSkinPanel"))],
           children=[stretch("Label", components=[text("GOOD", 62, outline="#1b234060")])]),
        ui("EpicTab", pos=(255, -250), size=(470, 130),
           components=[comp("Image", sprite="TabOff", color="#b06cff"),
                       comp("Button", onClick=on_click("/StoreManager", "StoreManager", "OnEpicSkinPanel"))],
           children=[stretch("Label", components=[text("EPIC", 62, outline="#1b234060")])]),
        stretch("GoodSkinSet", children=[skin_button(i) for i in range(3)]),
        stretch("EpicSkinSet", active=False, children=[skin_button(i) for i in range(3, 6)]),
        ui("Hint", pos=(0, -830), size=(1000, 80), components=[text("TAP A SKIN TO WEAR IT", 44, "#7a86a8")]),
        stretch("PurchaseBG", active=False, components=[comp("Image", color="#000000a0")]),
        ui("PurchasePanel", pos=(0, -100), size=(860, 560), active=False,
           components=[comp("Image", sprite="Card", color="#ffffff")], children=[
               ui("Ask", pos=(0, 150), size=(800, 120), components=[text("UNLOCK THIS SKIN?", 64, "#1b2340")]),
               ui("Gift", pos=(0, 10), size=(140, 140), components=[comp("Image", sprite="Gift", color="#ffb23f",
                                                                         raycastTarget=False)]),
               ui("Confirm", pos=(190, -170), size=(340, 140),
                  components=[comp("Image", sprite="Pill", color="#36c46b"),
                              comp("Button", onClick=on_click("/StoreManager", "StoreManager", "PurchaseSkin"))],
                  children=[stretch("Label", components=[text("BUY", 64)])]),
               ui("Cancel", pos=(-190, -170), size=(340, 140),
                  components=[comp("Image", sprite="Pill", color="#9aa3b5"),
                              comp("Button", onClick=on_click("/StoreManager", "StoreManager", "OffPurchasePanel"))],
                  children=[stretch("Label", components=[text("NO", 64)])]),
           ]),
    ])


def store_world():
    """The store's 3D side: its camera (storeSet[0]) and the preview of 40 falling balls (storeSet[1])."""
    cam = obj("StoreCam", position=(STORE_X, -1.5, COURSE_Z - 38), active=False,
              components=[comp("VirtualCamera", followOffset=[0, 0, -38], damping=[0, 0, 0], priority=50)])
    balls = []
    for k in range(40):
        row, col = divmod(k, 8)
        x = -4.2 + col * 1.2 + (0.6 if row % 2 else 0)
        y = 6 + row * 1.15
        balls.append(obj("Ball%d" % k, position=(x, y, 0), components=[
            comp("MeshRenderer", mesh="Sphere", material="Ball"),
            comp("SphereCollider", radius=0.5),
            comp("Rigidbody", mass=1.0, constraints=4),
        ]))
    preview = obj("StorePreview", position=(STORE_X, 0, COURSE_Z), components=[comp("StoreActionManager")], children=[
        obj("Tray", children=[
            wall("TrayFloor", (0, -1.5, 0), (11, 0.6, 3), material="Goal", mesh="RoundedBox"),
            wall("TrayLeft", (-5.3, 0, 0), (0.6, 3.6, 3), material="Goal", mesh="RoundedBox"),
            wall("TrayRight", (5.3, 0, 0), (0.6, 3.6, 3), material="Goal", mesh="RoundedBox"),
            wall("TrayBack", (0, 0.3, 1.6), (11, 3, 0.4), material="GoalGlass"),
            wall("TrayFront", (0, 0.3, -1.6), (11, 3, 0.4), material="GoalGlass"),
        ]),
        obj("Backdrop", children=[wall("Back", (0, 3, 8), (80, 80, 1), material="StoreBack")]),
        obj("Balls", children=balls),
    ])
    return [cam, preview]


def tutorials():
    """The first-play hint and the colour lesson (HUD groups), and the touch marker."""
    first = stretch("FirstTutoSet", children=[
        ui("Trail", pos=(-200, 290), size=(60, 40), pivot=(1, 0.5),
           components=[comp("Image", sprite="Pill", color="#ffffff90", raycastTarget=False),
                       comp("OtherTweens", myType=3)]),
        ui("Hand", pos=(-200, 230), size=(170, 170),
           components=[comp("Image", sprite="Hand", color="#ffffff", raycastTarget=False),
                       comp("OtherTweens", myType=2)]),
        ui("Hint", pos=(0, 90), size=(900, 100),
           components=[text("DRAG AND RELEASE", 64, "#ffd24a", outline="#1b2340")]),
    ])
    colour = stretch("ColorTutoSet", active=False, children=[
        stretch("Dim", components=[comp("Image", color="#0b102680", raycastTarget=False)]),
        ui("BallA", pos=(-170, 120), size=(170, 170),
           components=[comp("Image", sprite="Circle", color=SKIN_LOOKS[0]["ball"][0], raycastTarget=False)]),
        ui("Swap", pos=(0, 120), size=(110, 110),
           components=[comp("Image", sprite="Arrow", color="#ffffff", raycastTarget=False)]),
        ui("BallB", pos=(170, 120), size=(170, 170),
           components=[comp("Image", sprite="Circle", color=SKIN_LOOKS[0]["ball"][1], raycastTarget=False)]),
        ui("Text", pos=(0, 360), size=(1000, 200),
           components=[text("TAP TO CHANGE COLOR!", 70, "#ffffff", outline="#1b2340"),
                       comp("OtherTweens", myType=1, duration=0.5)]),
        ui("Hand", pos=(60, -200), size=(220, 220), rotation_z=15,
           components=[comp("Image", sprite="Hand", color="#4c5bff", raycastTarget=False),
                       comp("OtherTweens", myType=0, duration=0.5, ease=2)]),
    ])
    touch = stretch("TouchArea", scale=[1 / 1.1, 1 / 1.1, 1], children=[
        ui("Marker", size=(120, 120), children=[
            ui("Ring", size=(120, 120), active=False,
               components=[comp("Image", sprite="Ring", color="#ffffffe0", raycastTarget=False)])])])
    return first, colour, touch


def tuto_callers():
    """The course's lesson triggers of the first stage: one above the first gates, a second below them."""
    return [
        obj("TutoCaller", position=(0, -5, COURSE_Z), scale=[2 * HALF_WIDTH, 1, 4], tag="Untagged",
            components=[comp("BoxCollider", isTrigger=True), comp("TutorialCaller")]),
        obj("TutoCallerSecond", position=(0, -17, COURSE_Z), scale=[2 * HALF_WIDTH, 1, 4],
            components=[comp("BoxCollider", isTrigger=True), comp("TutorialCaller", isSecond=True)]),
    ]


def sounds():
    """The sound manager's five kinds on six sources (two take turns for the goal)."""
    src = lambda name, volume: obj(name, components=[comp("AudioSource", volume=volume)])
    return obj("AudioManager", components=[comp("AudioManager", ballSound="./BallSound",
                                                goalSound=["./GoalSound0", "./GoalSound1"],
                                                clearSound="./ClearSound", nextCupSound="./NextCupSound",
                                                rankingSound="./RankingSound")], children=[
        src("BallSound", 0.5), src("GoalSound0", 0.2), src("GoalSound1", 0.2), src("ClearSound", 0.8),
        src("NextCupSound", 0.7), src("RankingSound", 0.7)])


def add_cross_promotion(objects):
    """The cross-promotion button in the HUD's CPUI area: a looping clip of another game of the
    publisher (config/VideoList.json) that opens the game's store page when tapped. The area starts
    shown, on the first start screen; the HUD hides it when play begins and at each reset, and shows
    it with the clear screen."""
    hud_obj = next(o for o in objects if o["name"] == "HUD")
    area = next(c for c in hud_obj["children"] if c["name"] == "CPUI")
    area.pop("active", None)
    next(c for c in area["components"] if c["type"] == "Image")["color"] = "#ff4f8b"
    area["children"] = [
        obj("CPButton", components=[
            comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-20, -20]),
            comp("Image", color="#ffffff"),
            comp("Button", pressedScale=0.93),
            comp("VideoPlayer", isLooping=True),
            comp("CPButton"),
        ]),
        ui("CPLabel", pos=(0, -103), size=(180, 56), anchor=(0.5, 0.5),
           components=[comp("Image", sprite="Pill", color="#ff4f8b", raycastTarget=False)],
           children=[stretch("Label", components=[text("PLAY!", 40, "#ffffff")])]),
    ]


FOLLOW_OFFSET = [0, -3, -50]


def camera_rig():
    """Child 0 carries the brain on the main camera; children 1 to 3 the follow pair and the goal camera."""
    start = (0, 13.5 + FOLLOW_OFFSET[1], COURSE_Z + FOLLOW_OFFSET[2])
    vcam = lambda name, active, priority, **f: obj(name, position=start, rotation=(6, 0, 0), active=active,
                                                   components=[comp("VirtualCamera", followOffset=FOLLOW_OFFSET,
                                                                    damping=[0.6, 0.25, 0.5], followAxes=[0, 1, 1],
                                                                    priority=priority, **f)])
    return obj("CameraManager", components=[comp("CameraManager")], children=[
        obj("MainCamera", tag="MainCamera", position=start, rotation=(6, 0, 0), components=[
            comp("Camera", fieldOfView=45, backgroundColor="#bfe9ff", farClipPlane=500),
            comp("CameraBrain", defaultBlend=1.5)]),
        vcam("VCam0", True, 10),
        vcam("VCam1", False, 10),
        obj("VCam2", position=(0, -100, COURSE_Z - 46), rotation=(6, 0, 0), active=False,
            components=[comp("VirtualCamera", follow="/Goal", followOffset=[0, 4, -46], damping=[0, 0, 0],
                             priority=20)]),
    ])


PREFAB_DIR = "prefabs/course"


def world_label(text_value, size, font_size, scale=0.04, z=-1.15, outline="#1b2340", name="Label",
                outline_width=2.0):
    """A world-space canvas with one text, facing the camera."""
    label = text(text_value, font_size, "#ffffff")
    label["outlineColor"] = outline
    label["outlineWidth"] = outline_width
    return obj(name, position=(0, 0, z), scale=scale, components=[
        comp("Canvas", renderMode="WorldSpace"), comp("RectTransform", sizeDelta=list(size))], children=[
        obj("Text", components=[comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                label])])


def gate_prefab(default_colour):
    """A multiplier gate 10 wide: a trigger the balls fall through, the bar, its label and the cone of
    spikes that shows while the gate refuses the balls' colour."""
    material = "Brick0" if default_colour else "Brick1"
    spikes = [obj("Spike%d" % k, position=(x, 0.45, 0), scale=[0.7, 0.9, 0.7],
                  components=[comp("MeshRenderer", mesh="Cone", material="Spike")])
              for k, x in enumerate([-3.6, -1.8, 1.8, 3.6])]
    return obj("Gate", components=[
        comp("CalcBrick", isDefault=default_colour, coneSet="./Cone"),
        comp("BoxCollider", isTrigger=True, size=[10, 1.2, 3]),
    ], children=[
        obj("Rim", position=(0, 0, 0.25), scale=[10.0, 1.25, 1.6],
            components=[comp("MeshRenderer", mesh="RoundedBox", material="GateRim")]),
        obj("Frame", scale=[9.7, 1.0, 2.0], components=[comp("MeshRenderer", mesh="RoundedBox", material=material)]),
        obj("Cone", position=(0, 0.45, 0), active=not default_colour, children=spikes),
        # The state mark of the balls the gate takes, either side of its label.
        *[obj("Mark%s" % side, position=(x, 0, -1.07), scale=[1.5, 1.5, 1],
              components=[comp("MeshRenderer", mesh="Quad", material="GateMark%d" % (0 if default_colour else 1))])
          for side, x in (("L", -3.1), ("R", 3.1))],
        world_label("X2", (140, 30), 25, scale=0.075, z=-1.05, outline="#263052"),
    ])


def cup_prefab():
    """A transfer cup with its guide funnel (child 0), body, merge mark (2), pour effect (3), and the
    drag hint beside it that shows when the cup is full."""
    # The lid hinges at the back edge and stands up behind the balls' plane while open.
    lid = obj("Lid", position=(0, 3.2, 1.9), rotation=(95, 0, 0), children=[
        wall("LidPlate", (0, 0.15, -1.9), (9.4, 0.3, 3.8), material="Cup")])
    body = obj("Body", children=[
        wall("Floor", (0, -2.95, 0), (9.4, 0.5, 3.8), material="Cup"),
        wall("Left", (-4.45, 0, 0), (0.5, 6.4, 3.8), material="Cup"),
        wall("Right", (4.45, 0, 0), (0.5, 6.4, 3.8), material="Cup"),
        wall("Back", (0, 0, 1.75), (9.4, 6.4, 0.3), material="Cup"),
        wall("Front", (0, 0, -1.75), (9.4, 6.4, 0.3), material="GoalGlass"),
        lid,
        {"prefab": "prefabs/effects/full_cup.json", "name": "FullEffect", "transform": {"position": [0, 3.6, -1.9]}},
    ])
    # Child 0 catches: its trigger reports to the cup through the cup's body, and it goes off when
    # the cup is full, so the poured balls are not caught again.
    guide = obj("Catch", components=[comp("BoxCollider", isTrigger=True, size=[8.4, 5.8, 3.2], center=[0, 0.2, 0])],
                children=[
        wall("LeftRamp", (-7.1, 6.5, 0), (7.6, 0.5, 3.8), material="Bar", rotation=(0, 0, -42)),
        wall("RightRamp", (7.1, 6.5, 0), (7.6, 0.5, 3.8), material="Bar", rotation=(0, 0, 42)),
    ])
    cup = obj("Cup", components=[
        comp("Rigidbody", isKinematic=True, useGravity=False),
        comp("NextCup", fullEffect="./Body/FullEffect", nextBoxAnim="."),
        comp("DragTranslate", damping=14.0, axes=[1, 0, 0], useLimit=True, limit=7.0, enabled=False),
        comp("FingerTracker"),
        comp("Animator", bools={"IsOpen": True}, motions=[
            dict(parameter="IsOpen", target="./Body/Lid", property="localEulerAngles",
                 **{"from": [0, 0, 0]}, to=[95, 0, 0], duration=0.15)]),
    ], children=[
        guide,
        body,
        obj("MergeMark", active=False, position=(0, 3.3, -1.95), scale=[8.6, 0.25, 1],
            components=[comp("MeshRenderer", mesh="Quad", material="CupGlow")]),
        obj("PourEffect", active=False, components=[comp(
            "ParticleBurst", count=30, shape="Box", boxSize=[3, 0.5, 1], speed=[2, 5], lifetime=[0.4, 0.8],
            startSize=0.45, endSize=0.0, startColor="#ffffff", startColor2="#bff4ff", endColor="#ffffff00",
            texture="spark")]),
    ])
    hint = obj("DragHint", active=False, children=[
        obj("ArrowLeft", position=(-6.4, 0, -1.9), rotation=(0, 0, 90), scale=[1.4, 1.0, 0.5],
            components=[comp("MeshRenderer", mesh="Cone", material="Hint")]),
        obj("ArrowRight", position=(6.4, 0, -1.9), rotation=(0, 0, -90), scale=[1.4, 1.0, 0.5],
            components=[comp("MeshRenderer", mesh="Cone", material="Hint")]),
    ])
    return obj("CupSet", children=[cup, hint])


def count_wall_prefab():
    """A count wall of seven pieces across the channel; the trigger above them counts the balls that
    press on it (the lowest three layers of a heap), and "Weight" lets the pieces sag as they gather."""
    xs = [-8.0, -6.0, -4.0, -1.55, 1.25, 4.05, 6.85]
    widths = [2, 2, 2, 2.8, 2.8, 2.8, 2.8]
    pieces, motions = [], []
    for k, (x, w) in enumerate(zip(xs, widths)):
        children = [{"prefab": "prefabs/effects/wall_burst.json", "name": "Burst",
                     "transform": {"position": [0, 0, -0.6]}}]
        if k == 0:
            # Undo the piece's scale, and stand in front of the wall in the middle of the channel.
            children.append(obj("Counter", position=(-(x + w / 2) / w, 0, 0), scale=[1.0 / w, 1.0, 1.0 / 3.5],
                                children=[world_label("10", (300, 110), 90, scale=0.02, z=-1.9, outline="#104010",
                                                      outline_width=6.0)]))
        x_mid = x + w / 2
        pieces.append(obj("Piece%d" % k, position=(x_mid, 0, 0), scale=[w, 1, 3.5], components=[
            comp("MeshRenderer", mesh="RoundedBox", material="WallPiece"),
            comp("BoxCollider"),
            comp("Rigidbody", isKinematic=True, mass=1.0),
        ], children=children))
        sag = -0.45 * (1.0 - abs(x_mid) / 10.0)
        motions.append(dict(parameter="Weight", target="./Piece%d" % k, property="localPosition",
                            **{"from": [x_mid, 0, 0]}, to=[x_mid, sag, 0], duration=0.1))
    return obj("CountWall", components=[
        comp("Animator", floats={"Weight": 0.0}, motions=motions),
        comp("CountWall", isFixed=True, targetWeight=10),
        comp("BoxCollider", isTrigger=True, size=[19.4, 3.2, 3], center=[0, 2.1, 0]),
    ], children=pieces)


def bar_prefab(kind, is_right=True, duration=1.0, length=8.0):
    """A moving obstacle. A turning bar sits in a pivot turned a quarter about y, so that its turn
    about its own x axis is a spin in the plane of the course."""
    bar = obj("Bar", components=[
        comp("MeshRenderer", mesh="RoundedBox", material="Bar"),
        comp("BoxCollider"),
        comp("BoxCollider", isTrigger=True, size=[1.6, 2.2, 1.1]),
        comp("ObjectTweens", myType=kind, isRight=is_right, duration=duration),
    ])
    if kind == 1:
        bar["transform"] = {"scale": [2, 0.6, length]}
        return obj("TurningBar", rotation=(0, 90, 0), children=[bar])
    bar["transform"] = {"position": [-10 if is_right else 10, 0, 0], "scale": [length, 0.8, 2]}
    return obj("SteppingBar", children=[bar])


def wind_prefab(width=7.0, height=10.0):
    """A wind area: a trigger that pushes what is inside it towards the middle, with drifting streaks."""
    return obj("WindArea", components=[
        comp("BoxCollider", isTrigger=True, size=[width, height, 3]),
        comp("WindArea"),
        comp("ParticleBurst", looping=True, count=0, rate=14, shape="Box", boxSize=[width, height, 0.2],
             speed=[0.0, 0.0], lifetime=[0.8, 1.2], startSize=0.5, endSize=0.2, startColor="#ffffffa0",
             startColor2="#d8f4ff80", endColor="#ffffff00", texture="softcircle"),
    ], children=[obj("Streaks", position=(0, 0, 1.9), scale=[width, height, 1],
                     components=[comp("MeshRenderer", mesh="Quad", material="Wind")])])


def goal_cup_prefab():
    """The goal cup: an upper box whose floor halves swing down at "IsOpen" into the larger box below,
    a glass front, and the clear effect as its last child. The goal's check for balls still on their
    way watches the whole width of the channel above the cup."""
    half = 2 * HALF_WIDTH + 2
    return obj("GoalCup", position=(0, -3, 0), components=[
        comp("GoalCheck", lastBoxAnim=".", checkHalfExtents=[HALF_WIDTH, 15, 3]),
        comp("BoxCollider", isTrigger=True, size=[2 * HALF_WIDTH, 5, 4], center=[0, 1.5, 0]),
        comp("Animator", bools={"IsOpen": False}, motions=[
            dict(parameter="IsOpen", target="./HingeL", property="localEulerAngles",
                 **{"from": [0, 0, 0]}, to=[0, 0, -80], duration=0.25),
            dict(parameter="IsOpen", target="./HingeR", property="localEulerAngles",
                 **{"from": [0, 0, 0]}, to=[0, 0, 80], duration=0.25)]),
    ], children=[
        obj("HingeL", position=(-HALF_WIDTH, -1.2, 0), children=[
            wall("FloorL", (HALF_WIDTH / 2, 0, 0), (HALF_WIDTH, 0.5, 5), material="Goal")]),
        obj("HingeR", position=(HALF_WIDTH, -1.2, 0), children=[
            wall("FloorR", (-HALF_WIDTH / 2, 0, 0), (HALF_WIDTH, 0.5, 5), material="Goal")]),
        # The larger box below holds a full pool of balls without any rising back into view of the
        # check above the goal.
        wall("Bottom", (0, -40, 0), (half, 1, 5), material="Goal"),
        wall("Left", (-HALF_WIDTH - 0.5, -17.5, 0), (1, 46, 5), material="Goal"),
        wall("Right", (HALF_WIDTH + 0.5, -17.5, 0), (1, 46, 5), material="Goal"),
        wall("Back", (0, -17.5, 2.5), (half, 46, 0.5), material="Goal"),
        wall("Front", (0, -17.5, -2.5), (half, 46, 0.5), material="GoalGlass"),
        {"prefab": "prefabs/effects/clear.json", "name": "ClearEffect", "transform": {"position": [0, 2, -3]}},
    ])


def catchers():
    """The last catchers, which take back every ball that leaves the course: a floor under everything
    and four walls around it. The goal's clear burst throws balls at up to 80 units/s out of the course,
    and from the highest goal at the weakest gravity such a ball comes down about 470 units to the
    side, on the floor; a ball flung faster meets a wall on its way out. The walls stand well clear
    of the course and of the store preview beside it, and are thick enough that a ball at 400
    units/s cannot step through one."""
    reach, wall, top, floor_y = 160.0, 20.0, 2000.0, -300.0
    floor = obj("Catcher", position=(0, floor_y, COURSE_Z), scale=[1200, 20, 1200],
                components=[comp("BoxCollider", isTrigger=True), comp("BallCatcher", isLast=True)])
    height = top - floor_y
    mid_y = (top + floor_y) / 2
    span = 2 * reach + 2 * wall
    walls = []
    for name, pos, scale in [
            ("CatcherLeft", (-reach - wall / 2, mid_y, COURSE_Z), [wall, height, span]),
            ("CatcherRight", (reach + wall / 2, mid_y, COURSE_Z), [wall, height, span]),
            ("CatcherFront", (0, mid_y, COURSE_Z - reach - wall / 2), [span, height, wall]),
            ("CatcherBack", (0, mid_y, COURSE_Z + reach + wall / 2), [span, height, wall])]:
        walls.append(obj(name, position=pos, scale=scale, components=[
            comp("BoxCollider", isTrigger=True), comp("BallCatcher", isLast=True)]))
    return [floor] + walls


def tutorial_trigger_prefab():
    """A colour-lesson trigger across the channel: the first ball through it stops the game and
    shows how to switch colours."""
    return obj("TutorialTrigger", components=[
        comp("BoxCollider", isTrigger=True, size=[2 * HALF_WIDTH, 1, 4]),
        comp("TutorialCaller"),
    ])


def write_prefabs(write=True):
    """The piece prefabs by name; written to scenes/prefabs/course/ unless `write` is false."""
    prefabs = {
        "gate_a.json": gate_prefab(True),
        "gate_b.json": gate_prefab(False),
        "cup.json": cup_prefab(),
        "count_wall.json": count_wall_prefab(),
        "turning_bar.json": bar_prefab(1, duration=1.2),
        "stepping_bar.json": bar_prefab(3, length=7.0),
        "wind_area.json": wind_prefab(),
        "goal_cup.json": goal_cup_prefab(),
    }
    if os.path.exists(os.path.join(ROOT, "game", "tutorial", "tutorial_caller.h")):
        prefabs["tutorial_trigger.json"] = tutorial_trigger_prefab()
    if write:
        os.makedirs(os.path.join(SCENES, PREFAB_DIR), exist_ok=True)
        for name, d in prefabs.items():
            with open(os.path.join(SCENES, PREFAB_DIR, name), "w") as f:
                json.dump(d, f, indent=1)
                f.write("\n")
    return {name[:-len(".json")]: d for name, d in prefabs.items()}


def count_objects(o, prefabs, memo):
    """The objects the game's loader builds for `o`: a prefab instance is its prefab's objects and
    the instance's own children."""
    n = 0
    if "prefab" in o:
        ref = o["prefab"]
        if ref not in memo:
            name = ref[len(PREFAB_DIR) + 1:-len(".json")] if ref.startswith(PREFAB_DIR + "/") else None
            base = prefabs[name] if name in prefabs else designs.load_json(os.path.join(SCENES, ref), ref)
            memo[ref] = count_objects(base, prefabs, memo)
        n += memo[ref]
    else:
        n += 1
    for ch in o.get("children", []):
        n += count_objects(ch, prefabs, memo)
    return n


def check_object_count(objects, library, prefabs):
    """The game builds at most max_objects objects in a scene. When the designs take it past that,
    names the design and the piece at which the count goes over, counting everything else first."""
    limit = designs.SCENE_LIMITS["max_objects"]
    memo = {}
    total = sum(count_objects(o, prefabs, memo) for o in objects)
    if total <= limit:
        return
    count = total - sum(count_objects(d, prefabs, memo) for _, d in library.placed)
    for name, d in library.placed:
        before = count
        for part in d["children"]:
            for k, ch in enumerate(part.get("children", [])):
                count += count_objects(ch, prefabs, memo)
                if count > limit:
                    pieces = library.read(name).get("pieces", [])
                    if part["name"] == "Holder" and k < len(pieces):
                        what = "piece %d (%s)" % (k, pieces[k]["piece"])
                    else:
                        what = "%s %s" % (part["name"].lower(), ch.get("name", k))
                    shown = sum(1 for n, _ in library.placed if n == name)
                    raise designs.DesignError(
                        "%s %s: the game scene would build %d objects, more than the %d the game builds in a "
                        "scene; this design builds %d at each of its %d places (%s is where the count goes over)"
                        % (library.where(name), what, total, limit, count_objects(d, prefabs, memo), shown,
                           d["name"]))
        count = before + count_objects(d, prefabs, memo)
    raise designs.DesignError("the game scene would build %d objects, more than the %d the game builds in a scene"
                              % (total, limit))


def main(argv=None):
    args = argparse.ArgumentParser(description="Writes scenes/game.json from the designs.")
    args.add_argument("--designs", help="read the designs and levels.json from this folder")
    args.add_argument("--check", action="store_true", help="build and check the scene; write nothing")
    opts = args.parse_args(argv)
    # Everything is built and checked first; only a scene the game takes is written.
    prefabs = write_prefabs(write=False)
    library = designs.Library(SCENES, opts.designs, prefabs)
    mats = materials()
    skin_sets = {k: ["%sA" % v, "%sB" % v] for k, v in [
        ("colSet", "Default"), ("popCornColSet", "Popcorn"), ("coinColSet", "Coin"),
        ("jewealyColSet", "Jewelry"), ("starColSet", "Star"), ("candyColSet", "Candy")]}
    ball_controller = comp("BallController", mainMat="Ball", mainCupMat="Cup", trailMat="Trail",
                           trailCol=["#7fe6ffff", "#ff7a9cff"], nextCupEffectMat="NextCupEffect",
                           nextCupColors=["#4fd8ff80", "#f0285f80", "#ffffff80"],
                           otherCupColSet=[c for s in (1, 2, 5) for c in SKIN_LOOKS[s]["cup"]],
                           otherCupEmColSet=[c for s in (1, 2, 5) for c in SKIN_LOOKS[s]["cupEm"]],
                           brickMats=["Brick0", "Brick1"],
                           brickColSet=[c for look in SKIN_LOOKS for c in look["gate"]],
                           brickEmColSet=[c for look in SKIN_LOOKS for c in look["gateEm"]],
                           markTextures=["markring", "markcross"], markMats=["GateMark0", "GateMark1"],
                           **skin_sets)
    objects = [
        obj("GameEventManager", components=[comp("GameEventManager")]),
        obj("ColorEventManager", components=[comp("ColorEventManager")]),
        obj("StageManager", components=[comp("StageManager",
                                             stageList=["/Course/Slot%d" % i for i in range(SLOT_COUNT)],
                                             goal="/Goal")]),
        obj("BGColorManager", components=[comp("BGColorManager",
                                               camFogColor=["#bfe9ff", "#ffd9e8", "#d9ffd6"],
                                               cubeColor=["#86cdf2", "#f2a6c4", "#9fe3a0"],
                                               cubeEmissionColor=["#101820", "#201018", "#102010"],
                                               cubeMat="Cube", mainCam="/CameraManager/MainCamera")]),
        obj("BallController", components=[ball_controller]),
        obj("UIManager", components=[comp(
            "UIManager", blackBG="/HUD/BlackBG", settingBtn="/HUD/SettingBtn", settingPanel="/HUD/SettingPanel",
            settingBtns=["/HUD/SettingPanel/SoundSwitchRow/SoundSwitch",
                         "/HUD/SettingPanel/HapticSwitchRow/HapticSwitch"],
            stateImage=["assets/ui/switch_on.png", "assets/ui/switch_off.png"],
            coinUI="/HUD/CoinUI", endingSet="/HUD/EndingSet", stageText="/HUD/StageText",
            scoreText="/HUD/EndingSet/Scores/Score/Value", bestscoreText="/HUD/EndingSet/Scores/Best/Value",
            nextBtn="/HUD/NextBtn", retryBtn="/HUD/RetryBtn",
            countFill="/HUD/Fill", countFillBG="/HUD/FillBG", countFillText="/HUD/FillBG/FillText",
            effectCoin="/HUD/EffectCoinSet/EffectCoinParent/EffectCoin",
            effectCoinText="/HUD/EffectCoinSet/EffectCoinTextParent/EffectCoinText",
            rvGetBtn="/HUD/RvGetBtn",
            actionCoinSet=["/HUD/ActionCoinSet/Coin%d" % k for k in range(FLYING_COINS)],
            actionCoinLineEffect="/HUD/CoinLine", storeSet="/HUD/StoreSet", storeBtn="/HUD/StoreBtn",
            storeCoin="/HUD/StoreSet/StoreCoin", cpUI="/HUD/CPUI")]),
        sounds(),
        obj("HapticManager", components=[comp("HapticManager")]),
        obj("TutorialManager", components=[comp("TutorialManager", firstTutoSet="/HUD/FirstTutoSet",
                                                colorTutoSet="/HUD/ColorTutoSet",
                                                colorFrom="/HUD/ColorTutoSet/BallA",
                                                colorTo="/HUD/ColorTutoSet/BallB")]),
        obj("TouchEffect", components=[comp("TouchEffect", effect="/HUD/TouchArea/Marker"), comp("TouchControl")]),
        obj("StoreManager", components=[comp(
            "StoreManager", storeSet=["/StoreCam", "/StorePreview"],
            skinBtns=["/HUD/StoreSet/%s/Skin%d" % ("GoodSkinSet" if i < 3 else "EpicSkinSet", i) for i in range(6)],
            purchaseBG="/HUD/StoreSet/PurchaseBG", purchasePanel="/HUD/StoreSet/PurchasePanel",
            panelBtns=["/HUD/StoreSet/GoodTab", "/HUD/StoreSet/EpicTab"],
            goodSkinSet="/HUD/StoreSet/GoodSkinSet", epicSkinSet="/HUD/StoreSet/EpicSkinSet",
            redDot="/HUD/StoreSet/GoodSkinSet/Skin1/RedDot",
            panelBtnImg=["TabOn", "TabOff"], skinBtnImg=["Card", "CardSelected"])]),
        camera_rig(),
        obj("BallPool", components=[comp("BallPoolingManager", playerBall="/BallTemplate",
                                         ballParent="/Launcher")]),
        ball_template(),
        launcher(),
        obj("Course", children=[slot(i, library) for i in range(SLOT_COUNT)]),
        goal(),
        *tuto_callers(),
        *store_world(),
        *catchers(),
        obj("Sun", rotation=(50, -30, 0), components=[comp("Light", intensity=1.1)]),
        hud(),
    ]
    add_cross_promotion(objects)
    check_object_count(objects, library, prefabs)
    scene = {
        "physics": {"gravity": [0, -19.62, 0], "fixedDeltaTime": 0.02},
        "render": {"fog": True, "fogColor": "#bfe9ff", "fogStartDistance": 40, "fogEndDistance": 160,
                   "ambientLight": "#8a93a6"},
        "materials": mats,
        "sprites": {**UI_SPRITES, **face_sprites()},
        "objects": objects,
    }
    if not opts.check:
        write_prefabs()
        write_ui_sprites()
        path = os.path.join(SCENES, "game.json")
        with open(path + ".tmp", "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
        os.replace(path + ".tmp", path)
    for note in library.notes:
        print("note: " + note)
    for name in library.unused():
        print("note: designs/%s.json is not placed in designs/levels.json" % name)


if __name__ == "__main__":
    try:
        main()
    except designs.DesignError as e:
        sys.exit("make_game_scene: " + str(e))
