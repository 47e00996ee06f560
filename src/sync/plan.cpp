#include "sync/plan.hpp"

namespace corvane::sync {

namespace {

// A digest or none; two are the same when both are none or both equal.
using Digest = const std::string*;

bool same(Digest a, Digest b) {
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

struct Sides {
  const LocalRow* local = nullptr;
  const std::string* base = nullptr;
  const RemoteEntry* remote = nullptr;  // only an entry with content
};

std::optional<PlanAction> decide(const std::string& path, const Sides& sides) {
  const Digest l = sides.local ? &sides.local->sha256 : nullptr;
  const Digest b = sides.base;
  const Digest r = sides.remote ? &*sides.remote->sha256 : nullptr;
  using Kind = PlanAction::Kind;

  // Both sides hold the same content (or neither has any): only the base may
  // need recording.
  if (same(l, r)) {
    if (!l) return b ? std::optional(PlanAction{Kind::settle, path, std::nullopt, {}, {}}) : std::nullopt;
    if (same(b, l)) return std::nullopt;
    return PlanAction{Kind::settle, path, std::string(*l), {}, {}};
  }
  // Unchanged here since the base: take the cloud's side.
  if (same(l, b)) {
    if (r) {
      return PlanAction{
          Kind::download, path, {}, *sides.remote, sides.local ? std::optional(*sides.local) : std::nullopt};
    }
    return PlanAction{Kind::remove_local, path, {}, {}, *sides.local};
  }
  // Changed here; changed in the cloud too?
  if (!same(r, b)) {
    if (l && r) return PlanAction{Kind::conflict, path, {}, *sides.remote, {}};
    if (l) return PlanAction{Kind::upload, path, {}, {}, {}};
    return PlanAction{Kind::download, path, {}, *sides.remote, {}};
  }
  if (l) return PlanAction{Kind::upload, path, {}, {}, {}};
  return PlanAction{Kind::remove_remote, path, {}, {}, {}};
}

}  // namespace

std::vector<PlanAction> plan_sync(const LocalTable& local, const BaseTable& base, const RemoteTable& remote) {
  std::vector<PlanAction> actions;
  auto li = local.begin();
  auto bi = base.begin();
  auto ri = remote.begin();
  // A merge walk over the three sorted tables visits the union of their paths
  // in byte order.
  while (li != local.end() || bi != base.end() || ri != remote.end()) {
    const std::string* next = nullptr;
    if (li != local.end()) next = &li->first;
    if (bi != base.end() && (!next || bi->first < *next)) next = &bi->first;
    if (ri != remote.end() && (!next || ri->first < *next)) next = &ri->first;
    const std::string path = *next;

    Sides sides;
    if (li != local.end() && li->first == path) sides.local = &(li++)->second;
    if (bi != base.end() && bi->first == path) sides.base = &(bi++)->second;
    if (ri != remote.end() && ri->first == path) {
      if (ri->second.has_content()) sides.remote = &ri->second;
      ++ri;
    }
    if (auto action = decide(path, sides)) actions.push_back(std::move(*action));
  }
  return actions;
}

}  // namespace corvane::sync
