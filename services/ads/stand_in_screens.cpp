/*
 * Draws placeholder ads and a review prompt with ordinary UI elements and keeps them in step with
 * sdk::StandInOverlay. Awake builds the banner, audio button, ad card and review card once, all
 * hidden. Update then polls the overlay and copies its state onto them, while button presses go
 * the other way, into the overlay. A press changes nothing on screen by itself; the result shows
 * at a later poll.
 */
#include "services/ads/stand_in_screens.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "services/sdk/overlay.h"

namespace md {

namespace {

// A child element: anchors, pivot, position and size in canvas units.
Object* Element(Object* parent, const char* name, glm::vec2 anchorMin, glm::vec2 anchorMax,
                glm::vec2 pos, glm::vec2 size, glm::vec2 pivot = {0.5f, 0.5f}) {
  // Needs a running engine, which Create checks before it adds the component that calls this.
  Object* o = Engine::current()->CreateObject(name);
  o->SetParent(parent, false);
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = anchorMin;
  rt->anchorMax = anchorMax;
  // Equal anchors pin the element to one point with `size` as its full size. Where the anchors
  // differ the element stretches with its parent and `size` is added to that span, so a zero there
  // means exactly the parent's extent.
  rt->pivot = pivot;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

Image* Fill(Object* o, Color c, bool blocks = true) {
  auto* img = o->AddComponent<Image>();
  img->color = c;
  img->raycastTarget = blocks;
  return img;
}

// Placed relative to the parent's centre, with positive y upwards: the ad title at 320 sits above
// the countdown at 0, the hint at -300 below it.
Text* Label(Object* parent, const char* name, const std::string& text, float size, glm::vec2 pos,
            glm::vec2 box = {900, 160}, Color c = Color(1, 1, 1, 1)) {
  Object* o = Element(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, box);
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = c;
  return t;
}

Object* PressButton(Object* parent, const char* name, const std::string& label, glm::vec2 anchor,
                    glm::vec2 pos, glm::vec2 size, Color c, std::function<void()> onClick) {
  Object* o = Element(parent, name, anchor, anchor, pos, size);
  Fill(o, c);
  auto* b = o->AddComponent<Button>();
  b->AddListener(std::move(onClick));
  // The caption covers the whole button and scales with its height: 130 units give a text size of
  // 58.5.
  Label(o, "Label", label, size.y * 0.45f, {0, 0}, size, Color(0.1f, 0.1f, 0.12f, 1));
  return o;
}

}  // namespace

// The ad cards exist once the first scene has loaded, in a window only.
void RegisterStandInScreensStartup() {
  // The headless setting is read when the hook runs, not when it is registered.
  RegisterStartupHook("StandInScreens", [] {
    if (!Settings().headless) StandInScreens::Create();
  });
}

StandInScreens* StandInScreens::instance = nullptr;

StandInScreens* StandInScreens::Create() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  Object* root = e->CreateObject("[StandInScreens]");
  // The root survives scene changes, so the cards are built once for the run.
  e->DontDestroyOnLoad(root);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = 10000;  // over every game canvas
  // Added last, so the canvas is already on the root when Awake hangs the elements under it.
  return root->AddComponent<StandInScreens>();
}

// Update uses most of these elements without null checks, so each must be created here.
void StandInScreens::Awake() {
  if (!instance) instance = this;
  Object* root = gameObject();

  // Banner strip at the bottom centre.
  banner_ = Element(root, "Banner", {0.f, 0.f}, {1.f, 0.f}, {0, 0}, {0, 160}, {0.5f, 0.f});
  Fill(banner_, Color(0.93f, 0.93f, 0.95f, 1));
  bannerText_ = Label(banner_, "Text", "", 44, {0, 0}, {1000, 140}, Color(0.2f, 0.2f, 0.25f, 1));

  // Audio ad interact button (placed when it plays).
  audioButton_ = Element(root, "AudioAd", {0.f, 1.f}, {0.f, 1.f}, {0, 0}, {64, 64}, {0.f, 1.f});
  Fill(audioButton_, Color(1, 1, 1, 1));
  audioButton_->AddComponent<Button>()->AddListener(
      [] { sdk::StandInOverlay::PressSkipAudioAd(); });
  Label(audioButton_, "Label", "AD", 26, {0, 0}, {64, 64}, Color(0.1f, 0.1f, 0.1f, 1));

  // Full-screen ad card.
  adCard_ = Element(root, "AdCard", {0.f, 0.f}, {1.f, 1.f}, {0, 0}, {0, 0});
  Fill(adCard_, Color(0.06f, 0.07f, 0.1f, 0.97f));
  adTitle_ = Label(adCard_, "Title", "", 64, {0, 320});
  adCountdown_ = Label(adCard_, "Countdown", "", 220, {0, 0}, {900, 300});
  adHint_ = Label(adCard_, "Hint", "", 40, {0, -300}, {900, 120}, Color(0.7f, 0.7f, 0.75f, 1));
  // The centre lies 110 units in from the top and right edges, which leaves a margin of 45 around
  // the 130-unit button.
  adClose_ =
      PressButton(adCard_, "Close", "X", {1.f, 1.f}, {-110, -110}, {130, 130},
                  Color(0.95f, 0.95f, 0.95f, 1), [] { sdk::StandInOverlay::PressCloseAd(); });

  // Review card: five ratings and "Not now".
  reviewCard_ = Element(root, "ReviewCard", {0.f, 0.f}, {1.f, 1.f}, {0, 0}, {0, 0});
  Fill(reviewCard_, Color(0, 0, 0, 0.55f));
  Object* panel = Element(reviewCard_, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 620});
  Fill(panel, Color(1, 1, 1, 1));
  Label(panel, "Question", "Enjoying multidrop?", 64, {0, 200}, {860, 120},
        Color(0.1f, 0.1f, 0.12f, 1));
  Label(panel, "Ask", "Tap a rating", 40, {0, 100}, {860, 80}, Color(0.4f, 0.4f, 0.45f, 1));
  // Centres run from -320 to 320 in steps of 160, with rating 3 in the middle, leaving gaps of 30
  // between the buttons. The rating is captured by value, so each button reports its own number.
  for (int stars = 1; stars <= 5; ++stars) {
    PressButton(panel, "Star", std::to_string(stars), {0.5f, 0.5f}, {(stars - 3) * 160.f, -30},
                {130, 130}, Color(1.f, 0.8f, 0.2f, 1),
                [stars] { sdk::StandInOverlay::AnswerReview(stars); });
  }
  // Declining is reported as 0, which no star button sends.
  reviewNotNow_ =
      PressButton(panel, "NotNow", "Not now", {0.5f, 0.5f}, {0, -220}, {360, 100},
                  Color(0.88f, 0.88f, 0.9f, 1), [] { sdk::StandInOverlay::AnswerReview(0); });

  // Hidden only after everything is built; from here Update turns each one on when the overlay
  // asks for it.
  banner_->SetActive(false);
  audioButton_->SetActive(false);
  adCard_->SetActive(false);
  reviewCard_->SetActive(false);
}

// Tells the overlay whether a screen is there to present its cards. Headless runs report false
// even if this component exists.
void StandInScreens::OnEnable() {
  sdk::StandInOverlay::SetAttached(!Settings().headless);
}
void StandInScreens::OnDisable() {
  sdk::StandInOverlay::SetAttached(false);
}
void StandInScreens::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// The button's own flag can remain set while its card is hidden, so the whole parent chain is
// checked. The result is null unless the button can really be seen.
Object* StandInScreens::ShownAdClose() const {
  return adClose_ && adClose_->activeInHierarchy() ? adClose_ : nullptr;
}
Object* StandInScreens::ShownReviewDecline() const {
  return reviewNotNow_ && reviewNotNow_->activeInHierarchy() ? reviewNotNow_ : nullptr;
}

void StandInScreens::Update() {
  const sdk::AdCard ad = sdk::StandInOverlay::Ad();
  // Here and below, SetActive is called only when the state differs, not on every frame.
  if (adCard_->activeSelf() != ad.showing) adCard_->SetActive(ad.showing);
  if (ad.showing) {
    const bool rewarded = ad.format == sdk::AdFormat::kRewarded;
    adTitle_->SetText(std::string(rewarded ? "Rewarded video" : "Advertisement") + " - " +
                      ad.network);
    // Rounded up, so 4.2 seconds reads 5 and 0.3 reads 1; at zero the text is blank instead of
    // showing 0.
    adCountdown_->SetText(ad.secondsLeft > 0 ? std::to_string(int(std::ceil(ad.secondsLeft))) : "");
    // While time remains only a rewarded video carries a warning; once it has run out, both kinds
    // invite the tap on X.
    adHint_->SetText(ad.secondsLeft > 0 ? (rewarded ? "Closing now gives no reward" : "")
                                        : "Tap X to close");
    if (adClose_->activeSelf() != ad.canClose) adClose_->SetActive(ad.canClose);
  }

  const sdk::BannerStrip banner = sdk::StandInOverlay::Banner();
  if (banner_->activeSelf() != banner.visible) banner_->SetActive(banner.visible);
  if (banner.visible) bannerText_->SetText("Banner ad - " + banner.network);

  const sdk::AudioAdButton audio = sdk::StandInOverlay::AudioAd();
  if (audioButton_->activeSelf() != audio.playing) audioButton_->SetActive(audio.playing);
  if (audio.playing) {
    auto* rt = audioButton_->GetComponent<RectTransform>();
    const bool right = audio.corner == sdk::ScreenCorner::kTopRight ||
                       audio.corner == sdk::ScreenCorner::kBottomRight;
    const bool bottom = audio.corner == sdk::ScreenCorner::kBottomLeft ||
                        audio.corner == sdk::ScreenCorner::kBottomRight;
    // The chosen corner serves as anchor and pivot alike, so the offsets count inwards from it.
    // Bottom right with offsets 20 and 30 gives anchor (1, 0) and position (-20, 30); top left
    // gives (0, 1) and (20, -30).
    const glm::vec2 anchor(right ? 1.f : 0.f, bottom ? 0.f : 1.f);
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    rt->sizeDelta = glm::vec2(audio.size);
    rt->SetAnchoredPosition(
        {right ? -audio.xOffset : audio.xOffset, bottom ? audio.yOffset : -audio.yOffset});
    // Muting keeps the colour and lowers the opacity to 0.4.
    audioButton_->GetComponent<Image>()->color =
        Color(audio.color.r, audio.color.g, audio.color.b, audio.muted ? 0.4f : 1.f);
  }

  const bool review = sdk::StandInOverlay::Review().showing;
  if (reviewCard_->activeSelf() != review) reviewCard_->SetActive(review);
}

}  // namespace md
