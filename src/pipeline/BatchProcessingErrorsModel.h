#pragma once
// The images that failed during a batch run ("NAME", "ERROR"), and the
// number of images of the run. Filled by the thread status handler; GUI
// thread only.

#include <QAbstractItemModel>
#include <QString>
#include <QVector>

struct BatchErrorRow {
    QString name;
    // The tool tip of the name.
    QString fileName;
    QString error;
};

class BatchProcessingErrorsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit BatchProcessingErrorsModel(QObject* parent = nullptr);

    // Invalid outside the rows and the two columns.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void addError(const QString& name, const QString& fileName, const QString& error);
    // Removes the rows; the image count stays.
    void clear();
    int errorCount() const { return errorRows.size(); }
    bool isEmpty() const { return errorRows.isEmpty(); }
    void setImageCount(int count) { images = count; }
    int imageCount() const { return images; }

private:
    int images = 0;
    QVector<BatchErrorRow> errorRows;
};
