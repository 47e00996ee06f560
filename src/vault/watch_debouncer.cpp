/*
 * Merges bursts of file events into a short list of net changes. add() sorts each event into a
 * create, modify, remove or rename step, which rewrites the queue kept for that path; touch()
 * stamps the queue and the shared last_event_ with the caller's time. take_due() must be called
 * repeatedly: it hands out the queues that have settled, in their order numbers, along with the
 * errors gathered so far.
 */
#include "vault/watch_debouncer.hpp"

#include <algorithm>

namespace corvane {

namespace {

WatchEvent single(WatchEventKind kind, const std::filesystem::path& path) { return WatchEvent{kind, {path}}; }

bool is_data_change(const WatchEvent& event) {
  return event.kind == WatchEventKind::modify_data || event.kind == WatchEventKind::any ||
         event.kind == WatchEventKind::other || event.kind == WatchEventKind::rename_other;
}

}  // namespace

// The order number is given once, when the queue is made, while later events only move `last`
// forward. A path that keeps changing therefore keeps its place but is delivered later.
WatchDebouncer::Queue& WatchDebouncer::touch(const std::string& key, Clock::time_point now) {
  auto [it, inserted] = queues_.try_emplace(key);
  if (inserted) {
    it->second.order = next_order_++;
    it->second.first = now;
  }
  it->second.last = now;
  last_event_ = now;
  return it->second;
}

void WatchDebouncer::add(const WatchEvent& event, Clock::time_point now) {
  if (event.paths.empty()) return;
  const auto& first = event.paths.front();
  switch (event.kind) {
    // Returns before touch(), so reading files never postpones a delivery.
    case WatchEventKind::access:
      return;
    case WatchEventKind::create:
    case WatchEventKind::rename_to:
      add_create(first, now);
      return;
    case WatchEventKind::remove:
    // Half a rename seen alone is all that is known of it: the old name counts as removed, and a
    // lone rename_to as created.
    case WatchEventKind::rename_from:
      add_remove(first, now);
      return;
    case WatchEventKind::rename_both:
      if (event.paths.size() < 2) {
        add_remove(first, now);
      } else {
        add_rename(first, event.paths[1], now);
      }
      return;
    case WatchEventKind::any:
    case WatchEventKind::modify_data:
    case WatchEventKind::modify_metadata:
    case WatchEventKind::rename_other:
    case WatchEventKind::other:
      add_modify(WatchEvent{event.kind, {first}}, now);
      return;
  }
}

void WatchDebouncer::add_error(WatchError error) { errors_.push_back(std::move(error)); }

// `created` is set only when the queue was empty. After a removal the queue becomes [remove,
// create] with `created` false, so a further removal is still reported instead of cancelling out.
void WatchDebouncer::add_create(const std::filesystem::path& path, Clock::time_point now) {
  Queue& queue = touch(path.string(), now);
  if (queue.created) return;
  if (queue.events.empty()) {
    queue.events.push_back(single(WatchEventKind::create, path));
    queue.created = true;
    return;
  }
  if (queue.events.back().kind != WatchEventKind::create) queue.events.push_back(single(WatchEventKind::create, path));
}

void WatchDebouncer::add_modify(const WatchEvent& event, Clock::time_point now) {
  // Stamped even when the event is then dropped, so continued writing to a new file still delays
  // its delivery.
  Queue& queue = touch(event.paths.front().string(), now);
  // Writing a file that just appeared, or touching one that was just renamed,
  // adds nothing the creation or the rename does not already tell.
  if (queue.created) return;
  const bool renamed =
      std::ranges::any_of(queue.events, [](const WatchEvent& e) { return e.kind == WatchEventKind::rename_both; });
  if (renamed && !is_data_change(event)) return;
  if (std::ranges::find(queue.events, event) != queue.events.end()) return;
  queue.events.push_back(event);
}

void WatchDebouncer::add_remove(const std::filesystem::path& path, Clock::time_point now) {
  const std::string key = path.string();
  auto found = queues_.find(key);
  if (found != queues_.end() && found->second.created) {
    // Born and gone inside one window: the page never needs to know.
    queues_.erase(found);
    // touch() would make the queue again, so the time of this event is noted by hand.
    last_event_ = now;
    return;
  }
  WatchEvent removal = single(WatchEventKind::remove, path);
  if (found != queues_.end() && !found->second.events.empty() &&
      found->second.events.front().kind == WatchEventKind::rename_both) {
    // Renamed and then removed: what the page knew is gone from its old name.
    removal = single(WatchEventKind::remove, found->second.events.front().paths.front());
  }
  Queue& queue = touch(key, now);
  // The removal replaces all earlier changes of this path. After a rename from a to b, removing b
  // leaves just "remove a", stored under the key b.
  queue.events = {std::move(removal)};
  queue.created = false;
}

// Chains collapse to their first name: a to b, then b to c, becomes one rename from a to c. Of the
// changes queued under the old name, only modify_data is carried over, readdressed to the new one.
void WatchDebouncer::add_rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                Clock::time_point now) {
  std::vector<WatchEvent> carried;
  bool from_created = false;
  std::filesystem::path origin = from;
  if (auto found = queues_.find(from.string()); found != queues_.end()) {
    Queue& old = found->second;
    from_created = old.created;
    if (!old.events.empty() && old.events.front().kind == WatchEventKind::rename_both) {
      origin = old.events.front().paths.front();
    }
    for (const auto& event : old.events) {
      if (event.kind == WatchEventKind::modify_data) carried.push_back(single(WatchEventKind::modify_data, to));
    }
    // `old` dangles from here on, so everything needed from it has been copied out above.
    queues_.erase(found);
  }

  if (from_created) {
    // A file written under a temporary name and moved into place arrives as a
    // new file at its final name.
    add_create(to, now);
    return;
  }

  Queue& queue = touch(to.string(), now);
  // A fresh number even for an existing queue, so the rename comes after the changes queued before
  // it.
  queue.order = next_order_++;
  queue.created = false;
  // Renamed away and back, as in a to b and b to a: the name is unchanged, so it is reported as
  // changed data.
  if (origin == to) {
    queue.events = {single(WatchEventKind::modify_data, to)};
    return;
  }
  queue.events = {WatchEvent{WatchEventKind::rename_both, {origin, to}}};
  for (auto& event : carried) {
    if (std::ranges::find(queue.events, event) == queue.events.end()) queue.events.push_back(std::move(event));
  }
}

WatchDebouncer::Delivery WatchDebouncer::take_due(Clock::time_point now) {
  Delivery delivery;
  const bool quiet = now - last_event_ >= timeout_;
  std::vector<std::pair<std::uint64_t, std::vector<WatchEvent>>> due;
  for (auto it = queues_.begin(); it != queues_.end();) {
    const auto settled_for = now - it->second.last;
    const bool settled = settled_for >= timeout_;
    // A settled queue normally waits until all paths are quiet, so later events of the burst can
    // still merge into it. kBurstHold limits that wait when other paths never fall silent.
    if (settled && (quiet || settled_for >= timeout_ + kBurstHold)) {
      due.emplace_back(it->second.order, std::move(it->second.events));
      it = queues_.erase(it);
    } else {
      ++it;
    }
  }
  // The walk follows the container's order, so the order numbers restore the sequence.
  std::ranges::sort(due, {}, &std::pair<std::uint64_t, std::vector<WatchEvent>>::first);
  for (auto& [order, events] : due) {
    for (auto& event : events) delivery.events.push_back(std::move(event));
  }
  delivery.errors = std::move(errors_);
  // A moved-from vector has no guaranteed content; clearing it keeps errors from being delivered
  // twice.
  errors_.clear();
  return delivery;
}

}  // namespace corvane
