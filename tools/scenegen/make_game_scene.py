#!/usr/bin/env python3
"""Writes scenes/game.json: the game scene with its managers, launcher, ball
pool, six segment slots of 21 designs, goal cup, catchers, camera rig, HUD and
materials. The designs themselves are prefabs under scenes/designs/.

Run from the repository root: tools/scenegen/make_game_scene.py
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENES = os.path.join(ROOT, "scenes")

SLOT_COUNT = 6
DESIGNS_PER_SLOT = 21
SEGMENT_HEIGHT = 40.0
COURSE_Z = -1.5
HALF_WIDTH = 10.0  # inner half width of the channel
BALL_LAYER = 13

# The designs each slot cycles through (child index 2 + n shows design n % len).
DESIGN_PREFABS = ["designs/gates_and_bar.json", "designs/funnel.json", "designs/pegs.json"]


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
    }
    # Colour sources of the six skins, state A and state B.
    skins = {
        "Default": (("#35d0ff", "#0c3a4a"), ("#ff4f8b", "#4a0c22")),
        "Popcorn": (("#fff4d6", "#3a3020"), ("#ffd36b", "#3a2a08")),
        "Coin": (("#ffd24a", "#4a3a08"), ("#c0c6d0", "#30343a")),
        "Jewelry": (("#4affc3", "#0a4a36"), ("#c44aff", "#300a4a")),
        "Star": (("#fff04a", "#4a4408"), ("#ff8a3a", "#4a200a")),
        "Candy": (("#ff7ad9", "#4a0a36"), ("#7affa0", "#0a4a1c")),
    }
    for name, states in skins.items():
        for k, (c, e) in enumerate(states):
            m["%s%s" % (name, "AB"[k])] = std(c, e)
    return m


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
    box = obj("Box", children=[
        wall("BoxBottom", (0, -1.05, 0), (2.8, 0.3, 1.4), material="Box"),
        wall("BoxLeft", (-1.35, 0, 0), (0.3, 2.4, 1.4), material="Box"),
        wall("BoxRight", (1.35, 0, 0), (0.3, 2.4, 1.4), material="Box"),
        # The lid hinges at its left edge; "IsOpen" swings it up and away.
        obj("Lid", position=(-1.4, 1.2, 0), rotation=(0, 0, 100), children=[
            wall("LidPlate", (1.4, 0, 0), (2.8, 0.25, 1.4), material="Box")]),
    ])
    return obj("Launcher", position=(0, 13.5, COURSE_Z), components=[
        comp("Rigidbody", isKinematic=True, useGravity=False),
        comp("DragTranslate", damping=14.0, axes=[1, 0, 0], useLimit=True, limit=7.5, enabled=False),
        comp("FingerTracker"),
        comp("BoxAnimator", lid="./Box/Lid", openEuler=[0, 0, 100], closedEuler=[0, 0, 0]),
        comp("BallMove", boxAnim="."),
    ], children=[box])


def slot(i):
    top = -SEGMENT_HEIGHT * i
    frame = obj("Frame", children=[
        wall("LeftWall", (-HALF_WIDTH - 0.5, -SEGMENT_HEIGHT / 2 + 5, 0), (1, SEGMENT_HEIGHT, 4)),
        wall("RightWall", (HALF_WIDTH + 0.5, -SEGMENT_HEIGHT / 2 + 5, 0), (1, SEGMENT_HEIGHT, 4)),
    ])
    backdrop = obj("Backdrop", children=[
        wall("Back", (0, -SEGMENT_HEIGHT / 2 + 5, 2.6), (2 * HALF_WIDTH + 2, SEGMENT_HEIGHT, 1), material="Cube"),
    ])
    children = [frame, backdrop]
    for n in range(DESIGNS_PER_SLOT):
        prefab = DESIGN_PREFABS[(n + i) % len(DESIGN_PREFABS)]
        children.append({"prefab": prefab, "name": "D%d" % (n + 2), "active": False})
    return obj("Slot%d" % i, position=(0, top, COURSE_Z),
               components=[comp("StageListController"), comp("StageNameSet")], children=children)


def goal():
    return obj("Goal", position=(0, -105, COURSE_Z), components=[comp("GoalSet")], children=[
        wall("GoalFloor", (0, -12, 0), (2 * HALF_WIDTH + 2, 1, 5), material="Goal"),
        wall("GoalLeft", (-HALF_WIDTH - 0.5, -5, 0), (1, 15, 5), material="Goal"),
        wall("GoalRight", (HALF_WIDTH + 0.5, -5, 0), (1, 15, 5), material="Goal"),
        wall("GoalBack", (0, -5, 2.5), (2 * HALF_WIDTH + 2, 15, 0.5), material="Goal"),
        wall("GoalFront", (0, -9, -2.5), (2 * HALF_WIDTH + 2, 7, 0.5), material="GoalGlass"),
    ])


def ui(name, pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), components=None, children=None, active=True,
       pivot=(0.5, 0.5)):
    rt = comp("RectTransform", anchorMin=list(anchor), anchorMax=list(anchor), pivot=list(pivot),
              anchoredPosition=list(pos), sizeDelta=list(size))
    o = obj(name, components=[rt] + (components or []), children=children)
    if not active:
        o["active"] = False
    return o


def stretch(name, components=None, children=None, active=True):
    rt = comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    o = obj(name, components=[rt] + (components or []), children=children)
    if not active:
        o["active"] = False
    return o


def text(value, size, color="#ffffff", align="MiddleCenter", outline=None):
    c = comp("Text", text=value, fontSize=size, color=color, alignment=align, raycastTarget=False)
    if outline:
        c["outlineColor"] = outline
        c["outlineWidth"] = 0.18
    return c


def hud():
    """The heads-up display: stage label, fill bar, start-screen buttons, end screens."""
    on_click = lambda target, type_, op, arg=None: [dict(target=target, type=type_, op=op,
                                                        **({"arg": arg} if arg is not None else {}))]
    return obj("HUD", components=[comp("Canvas", sortingOrder=10)], children=[
        ui("StageText", pos=(0, -170), size=(900, 140), anchor=(0.5, 1),
           components=[text("STAGE 1", 96, "#ffffff", outline="#1b2340")]),
        ui("FillBG", pos=(0, -300), size=(720, 56), anchor=(0.5, 1), active=False,
           components=[comp("Image", sprite="Pill", color="#1b234080")]),
        ui("Fill", pos=(0, -300), size=(700, 40), anchor=(0.5, 1), active=False,
           components=[comp("Image", sprite="Pill", color="#ffd24a", imageType="Filled", fillAmount=0)]),
        ui("FillText", pos=(0, -380), size=(600, 90), anchor=(0.5, 1),
           components=[text("0 / 50", 64, "#ffffff", outline="#1b2340")]),
        ui("SettingBtn", pos=(110, -110), size=(140, 140), anchor=(0, 1),
           components=[comp("Image", sprite="Gear", color="#ffffff")]),
        ui("CoinUI", pos=(-230, -110), size=(300, 110), anchor=(1, 1), children=[
            ui("CoinIcon", pos=(-100, 0), size=(96, 96), components=[comp("Image", sprite="Coin", color="#ffd24a")]),
            ui("CoinText", pos=(50, 0), size=(200, 100), components=[text("0", 64, "#ffffff", "MiddleLeft", "#1b2340")]),
        ]),
        ui("StoreBtn", pos=(-120, 180), size=(150, 150), anchor=(1, 0),
           components=[comp("Image", sprite="Bag", color="#ffffff")], children=[
            ui("Badge", pos=(55, 55), size=(56, 56), active=False, components=[comp("Image", sprite="Circle", color="#ff3b3b")]),
            ui("BadgeText", pos=(55, 55), size=(56, 56), active=False, components=[text("!", 44)]),
        ]),
        stretch("BlackBG", active=False, components=[comp("Image", color="#000000a0")]),
        ui("EndingSet", pos=(0, 250), size=(900, 300), active=False,
           components=[text("CLEAR!", 150, "#ffd24a", outline="#1b2340")]),
        ui("NextBtn", pos=(0, -520), size=(520, 170), active=False,
           components=[comp("Image", sprite="Pill", color="#36c46b")], children=[
            stretch("Label", components=[text("NEXT", 84)])]),
        ui("RvGetBtn", pos=(0, -300), size=(520, 170), active=False,
           components=[comp("Image", sprite="Pill", color="#ff9a2e")], children=[
            stretch("Label", components=[text("BONUS", 80)])]),
        ui("RetryBtn", pos=(0, -200), size=(520, 170), active=False,
           components=[comp("Image", sprite="Pill", color="#ff5a5a"),
                       comp("Button", onClick=on_click("/GameEventManager", "GameEventManager", "OnFailStage",
                                                       "/HUD/RetryBtn"))],
           children=[stretch("Label", components=[text("RETRY", 84)])]),
        ui("CPUI", pos=(-150, 420), size=(220, 220), anchor=(1, 0), active=False,
           components=[comp("Image", sprite="RoundedRect", color="#ffffff")]),
    ])


def add_cross_promotion(objects):
    """The cross-promotion button in the HUD's CPUI area: a looping clip of another game of the
    publisher (config/VideoList.json) that opens the game's store page when tapped. The area starts
    shown, on the first start screen; the HUD hides it at each reset and shows it with the clear screen."""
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
        ui("CPLabel", pos=(0, -118), size=(180, 56), anchor=(0.5, 0.5),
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


def write_designs():
    os.makedirs(os.path.join(SCENES, "designs"), exist_ok=True)

    def gate(name, x, y, width=8.5):
        return obj(name, position=(x, y, 0), components=[comp("CalcBrick")], children=[
            obj("Frame", scale=[width, 0.6, 2.0],
                components=[comp("MeshRenderer", mesh="RoundedBox", material="Brick0")]),
            obj("Trigger", scale=[width, 1.2, 3.0], components=[comp("BoxCollider", isTrigger=True)]),
        ])

    def cam_trigger(y):
        return obj("CamTrigger", position=(0, y, 0), scale=[2 * HALF_WIDTH, 1, 4],
                   components=[comp("BoxCollider", isTrigger=True), comp("CamChange")])

    designs = {
        "gates_and_bar.json": obj("Design", children=[obj("Holder", children=[
            gate("Gate0", -5, -9), gate("Gate1", 5, -9), gate("Gate2", -5, -21), gate("Gate3", 5, -21),
            wall("Bar", (0, -15, 0), (6, 0.6, 2), material="Bar", rotation=(0, 0, 15)),
            cam_trigger(-30),
        ])]),
        "funnel.json": obj("Design", children=[obj("Holder", children=[
            wall("LeftRamp", (-6, -8, 0), (9, 0.6, 2), material="Bar", rotation=(0, 0, -25)),
            wall("RightRamp", (6, -8, 0), (9, 0.6, 2), material="Bar", rotation=(0, 0, 25)),
            gate("Gate0", 0, -20, 12),
            cam_trigger(-30),
        ])]),
        "pegs.json": obj("Design", children=[obj("Holder", children=[
            *[wall("Peg%d" % k, (x, y, 0), (1.2, 1.2, 2), material="Bar", rotation=(0, 0, 45))
              for k, (x, y) in enumerate([(-6, -6), (0, -6), (6, -6), (-3, -12), (3, -12),
                                         (-6, -18), (0, -18), (6, -18)])],
            cam_trigger(-30),
        ])]),
    }
    for name, d in designs.items():
        with open(os.path.join(SCENES, "designs", name), "w") as f:
            json.dump(d, f, indent=1)
            f.write("\n")


def main():
    write_designs()
    mats = materials()
    skin_sets = {k: ["%sA" % v, "%sB" % v] for k, v in [
        ("colSet", "Default"), ("popCornColSet", "Popcorn"), ("coinColSet", "Coin"),
        ("jewealyColSet", "Jewelry"), ("starColSet", "Star"), ("candyColSet", "Candy")]}
    ball_controller = comp("BallController", mainMat="Ball", mainCupMat="Cup", trailMat="Trail",
                           trailCol=["#7fe6ffff", "#ff8fb8ff"], nextCupEffectMat="NextCupEffect",
                           nextCupColors=["#4fd8ff80", "#ff4f8b80", "#ffffff80"],
                           otherCupColSet=["#fff4d6", "#ffd36b", "#ffd24a", "#c0c6d0", "#ff7ad9", "#7affa0"],
                           otherCupEmColSet=["#3a3020", "#3a2a08", "#4a3a08", "#30343a", "#4a0a36", "#0a4a1c"],
                           brickMats=["Brick0", "Brick1"],
                           brickColSet=["#35d0ff", "#ff4f8b"] * 6,
                           brickEmColSet=["#0a2f3c", "#3c0a1e"] * 6, **skin_sets)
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
        obj("UIManager", components=[comp("UIManager", blackBG="/HUD/BlackBG", settingBtn="/HUD/SettingBtn",
                                          coinUI="/HUD/CoinUI", endingSet="/HUD/EndingSet", nextBtn="/HUD/NextBtn",
                                          retryBtn="/HUD/RetryBtn", storeBtn="/HUD/StoreBtn",
                                          rvGetBtn="/HUD/RvGetBtn", cpUI="/HUD/CPUI", stageText="/HUD/StageText",
                                          countFill="/HUD/Fill", countFillBG="/HUD/FillBG",
                                          countFillText="/HUD/FillText", coinCountText="/HUD/CoinUI/CoinText")]),
        obj("RankingManager", components=[comp("RankingManager")]),
        obj("RVManager", components=[comp("RVManager")]),
        obj("AudioManager", components=[comp("AudioManager")]),
        obj("HapticManager", components=[comp("HapticManager")]),
        obj("TutorialManager", components=[comp("TutorialManager")]),
        obj("TouchEffect", components=[comp("TouchEffect")]),
        obj("StoreManager", components=[comp("StoreManager")]),
        obj("StoreActionManager", components=[comp("StoreActionManager")]),
        camera_rig(),
        obj("BallPool", components=[comp("BallPoolingManager", playerBall="/BallTemplate",
                                         ballParent="/Launcher")]),
        ball_template(),
        launcher(),
        obj("Course", children=[slot(i) for i in range(SLOT_COUNT)]),
        goal(),
        obj("Catcher", position=(0, -300, COURSE_Z), scale=[200, 20, 200],
            components=[comp("BoxCollider", isTrigger=True), comp("BallCatcher", isLast=True)]),
        obj("Sun", rotation=(50, -30, 0), components=[comp("Light", intensity=1.1)]),
        hud(),
    ]
    add_cross_promotion(objects)
    scene = {
        "physics": {"gravity": [0, -19.62, 0], "fixedDeltaTime": 0.02},
        "render": {"fog": True, "fogColor": "#bfe9ff", "fogStartDistance": 40, "fogEndDistance": 160,
                   "ambientLight": "#8a93a6"},
        "materials": mats,
        "objects": objects,
    }
    with open(os.path.join(SCENES, "game.json"), "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
