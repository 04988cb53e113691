// Container elements that record the order in which they are disposed of.
#pragma once

#include <vector>

// An element with its own release operation, like the system's interface objects.
class TestElement {
 public:
  TestElement(int id, std::vector<int>* disposed) : id_(id), disposed_(disposed) {}
  TestElement(const TestElement&) = delete;
  TestElement& operator=(const TestElement&) = delete;

  int id() const { return id_; }
  void release() {
    disposed_->push_back(id_);
    delete this;
  }

 private:
  ~TestElement() = default;

  int id_;
  std::vector<int>* disposed_;
};

// A plain row freed with delete.
struct TestRow {
  TestRow(int row_id, std::vector<int>* log) : id(row_id), disposed(log) {}
  TestRow(const TestRow&) = delete;
  TestRow& operator=(const TestRow&) = delete;
  ~TestRow() { disposed->push_back(id); }

  int id;
  std::vector<int>* disposed;
};
