#pragma once
#include <functional>
#include <optional>
#include <vector>

namespace zevano::host {

// Which nodes have a caller: each new caller gets the lowest free node, 1 to `nodes`, and
// gives it back when its process ends.
class NodeTable {
public:
  explicit NodeTable(int nodes) : pids_(static_cast<std::size_t>(nodes > 0 ? nodes : 0), 0) {}
  // Takes the lowest free node that `usable` accepts (every free node without it); nothing when
  // no free node is usable.
  [[nodiscard]] std::optional<int> Take(const std::function<bool(int node)> &usable = {});
  // The node's process, once it is started.
  void Assign(int node, int pid);
  // Frees the node of a process that ended; the node, or nothing for a process of no node.
  std::optional<int> ReleasePid(int pid);
  void Release(int node);
  [[nodiscard]] std::vector<int> Pids() const;
  [[nodiscard]] bool Empty() const;

private:
  static constexpr int kTaken = -1; // taken, its process not started yet
  std::vector<int> pids_;           // per node: 0 free, kTaken, or the pid
};

} // namespace zevano::host
