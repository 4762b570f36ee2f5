#pragma once
// The skin store: six skins (0 always owned, 1 given at stage level 3, the
// others bought with coins), two tabs of skin buttons, the purchase dialog,
// and the shake of a button whose skin the balance does not cover, with a
// note of the coins still missing. The choice is stored in "SkinNumber" and
// ownership in "Skin1" .. "Skin5".
#include <array>
#include <string>

#include "engine/core/color.h"
#include "engine/core/component.h"

namespace md {

class Image;
class Mesh;
class Text;
struct Sprite;

class StoreManager : public Component {
 public:
  static StoreManager* instance;
  static constexpr int kSkinCount = 6;

  std::array<Mesh*, kSkinCount> ballMeshSet{};
  std::array<Object*, 2> storeSet{};
  std::array<Object*, kSkinCount> skinBtns{};  // child 1 of each: the lock cover
  Object* purchaseBG = nullptr;
  Object* purchasePanel = nullptr;
  std::array<Image*, 2> panelBtns{};  // [0] good tab, [1] epic tab
  Object* goodSkinSet = nullptr;
  Object* epicSkinSet = nullptr;
  Object* redDot = nullptr;
  std::array<Sprite*, 2> panelBtnImg{};  // [0] selected tab, [1] the other
  std::array<Sprite*, 2> skinBtnImg{};   // [0] not selected, [1] selected
  std::array<bool, kSkinCount> onSkin{};
  bool isClick = false;
  std::array<int, kSkinCount> skinCost{0, 100, 200, 300, 500, 500};
  int purCost = 0;
  int purSkinNum = 0;
  float wait = 0.5f;  // the refusal lock
  // The dialog names the skin and its price; the store's hint line says how
  // many coins a refused skin still needs, for `noteWait` seconds.
  std::array<std::string, kSkinCount> skinNames{"CLASSIC", "POPCORN", "COIN",
                                                "JEWEL",   "STAR",    "CANDY"};
  Text* purchaseText = nullptr;
  Text* purchasePriceText = nullptr;
  Text* hintText = nullptr;
  float noteWait = 1.6f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void ChangeSkin(int skinNum);
  void OnGoodSkinPanel();
  void OnEpicSkinPanel();
  void PurchaseSkin();
  void OffPurchasePanel();
  void OnStoreSet();
  void OffStoreSet();
  // Gives skin 1 and shows or hides the store's new-skin dot.
  void NewSkinRedDot(bool isOnOff);

 private:
  void SetButtonLook(int skin, int look);
  void HideLock(int skin);
  Routine ClickDelay();
  Routine RefusalNote(int missing);
  std::string hint_;
  Color hintColor_;
};

}  // namespace md
