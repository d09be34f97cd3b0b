#pragma once
// The help window of F1: the key tables in Russian, as the README and the
// manual page have them in English (all from data/keys.tsv).

#include <QDialog>

class QTableWidget;

class THelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* parent = nullptr);

  /// One table per key table, in the order of data/keys.tsv.
  QList<QTableWidget*> Tables() const { return tables_; }

 private:
  QList<QTableWidget*> tables_;
};
