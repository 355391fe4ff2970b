/*
 * Keeps one slot per node: Take reserves the slot, Assign then puts in the pid, and either release
 * call empties it. Nodes count from 1, slots from 0.
 */
#include "host/node_table.h"

namespace zevano::host {

std::optional<int> NodeTable::Take(const std::function<bool(int node)> &usable) {
  for (std::size_t i = 0; i < pids_.size(); ++i) {
    if (pids_[i] == 0 && (!usable || usable(static_cast<int>(i + 1)))) {
      // Marked before there is a pid, so another Take ahead of Assign passes this node over.
      pids_[i] = kTaken;
      return static_cast<int>(i + 1);
    }
  }
  return std::nullopt;
}

void NodeTable::Assign(int node, int pid) {
  if (node >= 1 && node <= static_cast<int>(pids_.size()) && pid > 0)
    pids_[static_cast<std::size_t>(node - 1)] = pid;
}

std::optional<int> NodeTable::ReleasePid(int pid) {
  // 0 and kTaken are slot marks: -1 let through would free a node still waiting for its process.
  if (pid <= 0)
    return std::nullopt;
  for (std::size_t i = 0; i < pids_.size(); ++i) {
    if (pids_[i] == pid) {
      pids_[i] = 0;
      return static_cast<int>(i + 1);
    }
  }
  return std::nullopt;
}

void NodeTable::Release(int node) {
  if (node >= 1 && node <= static_cast<int>(pids_.size()))
    pids_[static_cast<std::size_t>(node - 1)] = 0;
}

std::vector<int> NodeTable::Pids() const {
  std::vector<int> pids;
  for (const int p : pids_)
    if (p > 0)
      pids.push_back(p);
  return pids;
}

bool NodeTable::Empty() const {
  for (const int p : pids_)
    if (p != 0)
      return false;
  return true;
}

} // namespace zevano::host
