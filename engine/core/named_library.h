#pragma once
// NamedLibrary<T>: assets owned by name. Entries keep their address for the
// library's life (until removed or cleared), are found by name through a hash
// index, and are visited in the order they were inserted. Inserting a name
// that is already there is refused with a message naming the library and the
// name; a library that replaces an entry in place finds it first.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace md {

template <typename T>
class NamedLibrary {
 public:
  // `kind` names the library in messages ("texture", "mesh", ...).
  explicit NamedLibrary(std::string kind) : kind_(std::move(kind)) {}
  NamedLibrary(const NamedLibrary&) = delete;
  NamedLibrary& operator=(const NamedLibrary&) = delete;

  // Takes `item` under `name`; throws std::logic_error when the name is
  // already taken or `item` is null (nothing is changed then).
  T* Insert(const std::string& name, std::unique_ptr<T> item) {
    if (!item)
      throw std::logic_error(kind_ + " library: no " + kind_ + " given for '" + name + "'");
    if (index_.count(name))
      throw std::logic_error(kind_ + " library: a " + kind_ + " named '" + name +
                             "' is already there (names are unique)");
    entries_.push_back(Entry{name, std::move(item)});
    index_.emplace(name, entries_.size() - 1);
    return entries_.back().item.get();
  }

  // The entry of that name; nullptr when there is none.
  T* Find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : entries_[it->second].item.get();
  }
  bool Contains(const std::string& name) const { return index_.count(name) != 0; }

  // Deletes the entry of that name; false when there is none. The others
  // keep their order and addresses.
  bool Remove(const std::string& name) {
    auto it = index_.find(name);
    if (it == index_.end()) return false;
    const size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + std::ptrdiff_t(at));
    for (size_t i = at; i < entries_.size(); ++i) index_[entries_[i].name] = i;
    return true;
  }
  void Clear() {
    index_.clear();
    entries_.clear();
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Calls fn(T&) for every entry in insertion order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const Entry& e : entries_) fn(*e.item);
  }
  // The first entry (in insertion order) for which pred(const T&) holds.
  template <typename Pred>
  T* FindIf(Pred&& pred) const {
    for (const Entry& e : entries_) {
      if (pred(static_cast<const T&>(*e.item))) return e.item.get();
    }
    return nullptr;
  }
  // The names in insertion order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.name);
    return out;
  }

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<T> item;
  };
  std::string kind_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace md
