#pragma once
// Builds the rows of the file list off the GUI thread, so that a search of
// a large tree does not freeze the window. A newer build supersedes a
// running one, whose result is dropped. A build blocked in the kernel (a
// stuck file system) is left behind at destruction, so that the program
// can still end.

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class TFileListBuilder : public QObject {
  Q_OBJECT
 public:
  explicit TFileListBuilder(QObject* parent = nullptr);
  ~TFileListBuilder() override;

  /// Searches `base` for each mask in turn (and its subfolders with
  /// `subDirs`); every row loses its first `cut` characters.
  void Start(std::string base, std::vector<std::string> masks, bool subDirs, size_t cut);
  bool Busy() const { return busy_; }

 signals:
  /// `notShown`: the files (and folders, with subfolders) left out for
  /// names without a cp1251 form; the opt-in log names them.
  void Finished(const QStringList& rows, qsizetype notShown);

 private:
  struct Job {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // What a build hands its rows to; gone when the builder is.
  struct Receiver {
    explicit Receiver(TFileListBuilder* b) : builder(b) {}
    std::mutex mutex;
    TFileListBuilder* builder;
  };
  void Deliver(uint64_t generation, const QStringList& rows, qsizetype notShown);

  std::shared_ptr<Receiver> receiver_;
  std::vector<Job> jobs_;
  uint64_t generation_ = 0;
  bool busy_ = false;
};
