/*
 * Checks how PsfFileStore keeps blur kernels on disk: names, sealed contents, bounds on what it
 * reads, and its behaviour when a file, key or project name is unusable. Tests either write
 * through the store or build the plaintext layout by hand and seal it with Sealwright where the
 * store will look, then read back and inspect the folder and the log. Each fixture test uses a
 * project folder named after itself, while the settings, the key path and the working directory
 * are shared by the process, so tests that change these put them back.
 */
#include "backend/PsfFileStore.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <random>

#include "StoreTestSupport.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "platform/Sealwright.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The level becomes part of the file name: motion(3) is stored under Motion.3. One grid of kernels
// is enough for this mode.
UIParameters motion(int level = 3)
{
    UIParameters p;
    p.algorithm = MotionCorrection;
    p.psfSize = level;
    return p;
}

UIParameters lens(int level, bool aberrations = false)
{
    UIParameters p;
    p.algorithm = LensCorrection;
    p.psfSize = level;
    p.chromaticAberrations = aberrations;
    return p;
}

QByteArray digestOf(const char* text)
{
    return QByteArray::fromHex(text);
}

// The digest is the same for every file name passed in, and stored names use the digest and the
// suffix. Two of these images therefore share a stored file if their suffixes agree. No tags are
// set, so no text file is written unless a test adds some.
MetaInformation image(const QString& fileName = "/photos/IMG_0042.CR2")
{
    MetaInformation meta;
    meta.filePath = fileName;
    meta.fileDigest = digestOf("00112233445566778899aabbccddeeff");
    return meta;
}

// Channels grids of count kernels of side × side, each sample distinct.
KernelList<float> kernelsOf(int channels, Size count, Size side, unsigned seed = 1)
{
    // Different seeds give tests two kernel sets that cannot be mistaken for each other; the same
    // seed repeats a set.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    KernelList<float> list;
    for (int g = 0; g < channels; ++g) {
        std::vector<RawImage<float>> kernels;
        for (std::size_t k = 0; k < count.area(); ++k) {
            std::vector<float> samples(side.area());
            for (float& s : samples) s = value(random);
            kernels.emplace_back(samples.data(), side);
        }
        list.emplace_back(kernels, count);
    }
    return list;
}

// The plaintext layout written out independently of the store.
QByteArray layoutOf(const QByteArray& key, qint64 w, qint64 h, qint64 c, qint64 r, const QByteArray& samples,
                    qint32 keyLength = -2)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, so the order must be set before the first number.
    stream.setByteOrder(QDataStream::LittleEndian);
    // -2 means the key's real length, which leaves -1 free to be written as a corrupt length.
    stream << (keyLength == -2 ? qint32(key.size()) : keyLength);
    // Raw writing adds no length prefix of its own. With a 16-byte key the header takes 4 + 16 + 4
    // * 8 = 52 bytes: length, key, kernel width and height, then grid columns and rows.
    stream.writeRawData(key.constData(), key.size());
    stream << w << h << c << r;
    stream.writeRawData(samples.constData(), samples.size());
    return out;
}

// Joins the samples grid by grid and kernel by kernel, the order in which the file holds them. The
// list must have at least as many grids as channels asks for.
QByteArray samplesOf(const KernelList<float>& list, int channels)
{
    QByteArray out;
    for (int g = 0; g < channels; ++g)
        for (const auto& kernel : list[g].kernels)
            out.append(reinterpret_cast<const char*>(kernel.data()), int(kernel.byteSize()));
    return out;
}

class PsfFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name keeps the files of one test out of another's folder checks.
        project = QString("store-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = profilesFolder() + "/" + project;
    }

    // Seals a plaintext layout where the store looks for the file.
    QString plant(const MetaInformation& meta, const UIParameters& p, const QByteArray& plain,
                  const QString& naming = "A")
    {
        // A test may plant a file before any store has made the folder.
        QDir().mkpath(folder);
        const QString path = folder + "/" + PsfFileStore::kernelFileName(meta, p, naming);
        storetest::writeAll(path, plain);
        // Sealing replaces the plaintext under the same path. Planting again for the same image,
        // parameters and naming overwrites the earlier file.
        EXPECT_EQ(Sealwright::encryptFile(QFile::encodeName(path).toStdString()), 0);
        return path;
    }

    // No decrypted copy is left behind.
    int copiesLeft() const
    {
        const QString copies = QString::fromStdString(Sealwright::copyFolder());
        // An empty path must be caught first, since QDir would take it for the working directory
        // and count unrelated files.
        return copies.isEmpty() ? 0 : QDir(copies).entryList(QDir::Files | QDir::Hidden).size();
    }

    QString project;
    QString folder;
};

TEST_F(PsfFileStoreTest, KernelsComeBackEqualFromASealedFile)
{
    const KernelList<float> kernels = kernelsOf(3, Size(12, 8), Size(31, 31));
    const MetaInformation meta = image();
    const UIParameters p = lens(2);
    PsfFileStore store(project);
    store.writeKernels(kernels, meta, p);

    const QString path = folder + "/00112233445566778899aabbccddeeff.CR2.Lens.2.A.psf";
    ASSERT_TRUE(QFileInfo::exists(path));
    // Built apart from the store, this is what the file would hold unsealed. It serves to show
    // that neither the key at offset 4 nor samples past the 52-byte header can be found in the
    // stored bytes.
    const QByteArray plain = layoutOf(meta.fileDigest, 31, 31, 12, 8, samplesOf(kernels, 3));
    const QByteArray stored = storetest::readAll(path);
    EXPECT_NE(stored, plain);
    EXPECT_FALSE(stored.contains(plain.mid(4, 16)));  // not even the key shows
    EXPECT_FALSE(stored.contains(plain.mid(100, 64)));
    // Only the sealed file, no temporary and (no tags) no text file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({QFileInfo(path).fileName()}));

    EXPECT_TRUE(store.hasMatchingFile(meta, p));
    const KernelList<float> read = store.readKernels(meta, p);
    ASSERT_EQ(read.size(), 3u);
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(read[g].gridSize, Size(12, 8));
        EXPECT_EQ(read[g].index, -1);
        ASSERT_EQ(read[g].kernels.size(), 96u);
        for (std::size_t k = 0; k < 96; ++k) {
            ASSERT_EQ(read[g].kernels[k].size(), Size(31, 31));
            // Compares all 3844 bytes of a 31 x 31 float kernel, so the round trip must be exact
            // to the bit, not just close.
            EXPECT_EQ(std::memcmp(read[g].kernels[k].data(), kernels[g].kernels[k].data(), 31 * 31 * 4), 0);
        }
    }
    // Reading a good file neither deletes it nor leaves its decrypted copy.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(copiesLeft(), 0);
}

TEST_F(PsfFileStoreTest, FileNamesInBothNamings)
{
    // Each row gives one parameter set and its name in the current and the older naming. The two
    // number lens levels differently: level 4 without aberrations is 5 now and was 2, and levels 1
    // and 3 had no older number, so their old name says unsupported.
    const struct {
        UIParameters p;
        const char* current;
        const char* older;
    } cases[] = {
        {lens(4, false), "Lens.5.A.psf", "Lens.2.psf"},    {lens(4, true), "Lens.4.A.psf", "Lens.1.psf"},
        {lens(2), "Lens.2.A.psf", "Lens.0.psf"},           {lens(1), "Lens.1.A.psf", "Lens.unsupported.psf"},
        {lens(3), "Lens.3.A.psf", "Lens.unsupported.psf"}, {motion(4), "Motion.4.A.psf", "Motion.4.psf"},
        {motion(0), "Motion.0.A.psf", "Motion.0.psf"},
    };
    const MetaInformation meta = image();
    const QString hex = "00112233445566778899aabbccddeeff.CR2.";
    for (const auto& c : cases) {
        EXPECT_EQ(PsfFileStore::kernelFileName(meta, c.p, "A"), hex + c.current);
        EXPECT_EQ(PsfFileStore::kernelFileName(meta, c.p, "0"), hex + c.older);
    }
    // An unknown naming yields an empty name, not a guess.
    EXPECT_EQ(PsfFileStore::kernelFileName(meta, lens(2), "B"), "");
    // Without a suffix its place stays empty, which leaves two dots in a row.
    EXPECT_EQ(PsfFileStore::kernelFileName(image("/photos/scan"), motion(1), "A"),
              "00112233445566778899aabbccddeeff..Motion.1.A.psf");
}

// The plaintext of one damaged file and the log text expected for it, which the store follows with
// the file's path.
struct CorruptCase {
    const char* name;
    QByteArray plain;
    const char* text;
};

TEST_F(PsfFileStoreTest, CorruptFilesAreLoggedAndDeleted)
{
    const MetaInformation meta = image();
    const QByteArray key = meta.fileDigest;
    const QByteArray oneKernel(31 * 31 * 4, '\x01');
    // 52 header bytes and one kernel of 3844 make 3896. The cut cases are taken from this valid
    // file, so the cut is their only damage.
    const QByteArray whole = layoutOf(key, 31, 31, 1, 1, oneKernel);
    // Sizes are one past the limit (452, 16) or negative. Those cases carry no samples, yet the
    // size or count is reported, so the header is checked before samples are read. A cut at 20
    // ends right after the key and leaves no width; a cut at 40 leaves width and height but half a
    // count. The length 10^9 far exceeds the file and must be refused as a length.
    const CorruptCase cases[] = {
        {"width 452", layoutOf(key, 452, 3, 1, 1, {}), "Corrupted PSF file, incorrect PSF size in: "},
        {"width -1", layoutOf(key, -1, 3, 1, 1, {}), "Corrupted PSF file, incorrect PSF size in: "},
        {"height 452", layoutOf(key, 3, 452, 1, 1, {}), "Corrupted PSF file, incorrect PSF size in: "},
        {"count 16", layoutOf(key, 31, 31, 16, 1, {}), "Corrupted PSF file, incorrect PSF count in: "},
        {"rows -3", layoutOf(key, 31, 31, 1, -3, {}), "Corrupted PSF file, incorrect PSF count in: "},
        {"header cut at 20 bytes", whole.left(20), "Corrupted PSF file, incorrect PSF size in: "},
        {"header cut in the counts", whole.left(40), "Corrupted PSF file, incorrect PSF count in: "},
        {"samples cut", whole.left(whole.size() - 1), "Corrupted PSF file: "},
        {"key length -1", layoutOf(key, 31, 31, 1, 1, oneKernel, -1), "Corrupted PSF file, incorrect key length in: "},
        {"key length 10^9", layoutOf(key, 31, 31, 1, 1, oneKernel, 1000000000),
         "Corrupted PSF file, incorrect key length in: "},
    };
    const UIParameters p = motion();
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted anew for each case, because the read before it deleted the file.
        const QString path = plant(meta, p, c.plain);
        // Taken before the store works, so that newText holds just this case's messages.
        const storetest::LogMark mark;
        PsfFileStore store(project);
        EXPECT_TRUE(store.readKernels(meta, p).empty());
        EXPECT_TRUE(mark.newText().contains(QString(c.text) + path)) << mark.newText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(copiesLeft(), 0);
    }
    // The key check deletes a file with an impossible key length as well.
    for (qint32 length : {-1, 65, 1000000000}) {
        // Here hasMatchingFile alone must notice the damage, without a read. 65 is a length that
        // could be real but is refused too.
        const QString path = plant(meta, p, layoutOf(key, 31, 31, 1, 1, oneKernel, length));
        const storetest::LogMark mark;
        PsfFileStore store(project);
        EXPECT_FALSE(store.hasMatchingFile(meta, p));
        EXPECT_TRUE(mark.newText().contains("Corrupted PSF file, incorrect key length in: " + path));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(copiesLeft(), 0);
    }
}

// The cut kernel file of the fuzz corpus: the clear error, the file dropped,
// and another photo's kernels beside it untouched.
TEST_F(PsfFileStoreTest, TheCorpusCutKernelFileIsDroppedAlone)
{
    const QByteArray cut = storetest::readAll(QStringLiteral(VELK_FUZZ_CORPUS "/psf_file/motion-2x1-3-cut"));
    // Without input the test would no longer cover a file cut within its samples, so it stops
    // here.
    ASSERT_FALSE(cut.isEmpty());
    const UIParameters p = motion(3);
    MetaInformation other = image("/photos/IMG_0043.CR2");
    // Both photos have the suffix CR2, so the digest alone gives them separate stored files.
    other.fileDigest = digestOf("ffeeddccbbaa99887766554433221100");
    const KernelList<float> kept = kernelsOf(1, Size(2, 1), Size(3, 3));
    PsfFileStore store(project);
    store.writeKernels(kept, other, p);
    const QString otherPath = store.kernelFilePath(other, p, false);
    // Kept as sealed bytes, to show later that the neighbour was not even rewritten.
    const QByteArray otherBytes = storetest::readAll(otherPath);

    const MetaInformation meta = image();
    const QString path = plant(meta, p, cut);
    const storetest::LogMark mark;
    EXPECT_TRUE(store.readKernels(meta, p).empty());
    EXPECT_TRUE(mark.newText().contains("Corrupted PSF file: " + path)) << mark.newText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(copiesLeft(), 0);
    EXPECT_EQ(storetest::readAll(otherPath), otherBytes);
    EXPECT_EQ(store.readKernels(other, p).size(), 1u);
}

TEST_F(PsfFileStoreTest, BoundsAreInclusive)
{
    const MetaInformation meta = image();
    const UIParameters p = motion();
    // Kernel width and height, then grid columns and rows. 451 and 15 are the largest accepted
    // values. Zero is valid as well: a 0 x 0 grid gives a grid without kernels, and 2 x 1 kernels
    // of no size give two empty ones.
    const struct {
        qint64 w, h, c, r;
    } cases[] = {{451, 451, 1, 1}, {451, 2, 1, 1}, {1, 1, 15, 15}, {2, 3, 15, 1}, {7, 5, 0, 0}, {0, 0, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.c << "x" << c.r);
        // The length follows from the case: 2 x 3 kernels in a 15 x 1 grid take 2 * 3 * 15 * 4 =
        // 360 bytes, and the cases with a zero take none.
        QByteArray samples(int(c.w * c.h * c.c * c.r * 4), '\0');
        for (int i = 0; i < samples.size(); i += 4) {
            // A ramp of 0, 0.5, 1 and so on, exact in float, makes kernels read in the wrong order
            // or at the wrong offset show up.
            const float v = float(i / 4) * 0.5f;
            std::memcpy(samples.data() + i, &v, 4);
        }
        const QString path = plant(meta, p, layoutOf(meta.fileDigest, c.w, c.h, c.c, c.r, samples));
        PsfFileStore store(project);
        ASSERT_TRUE(store.hasMatchingFile(meta, p));
        const KernelList<float> read = store.readKernels(meta, p);
        // The file does not store the number of grids; with motion parameters one is read.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].gridSize, Size(c.c, c.r));
        ASSERT_EQ(read[0].kernels.size(), std::size_t(c.c * c.r));
        QByteArray back;
        for (const auto& kernel : read[0].kernels) {
            EXPECT_EQ(kernel.size(), Size(c.w, c.h));
            back.append(reinterpret_cast<const char*>(kernel.data()), int(kernel.byteSize()));
        }
        EXPECT_EQ(back, samples);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(PsfFileStoreTest, TheOlderNameWinsAndWritesGoToTheCurrentOne)
{
    const MetaInformation meta = image();
    const UIParameters p = lens(4, false);
    const KernelList<float> older = kernelsOf(3, Size(2, 2), Size(5, 5), 1);
    const KernelList<float> newer = kernelsOf(3, Size(2, 2), Size(5, 5), 2);
    // Puts the older file in place first, under Lens.2.psf; the store's own write then goes to
    // Lens.5.A.psf.
    plant(meta, p, layoutOf(meta.fileDigest, 5, 5, 2, 2, samplesOf(older, 3)), "0");
    PsfFileStore store(project);
    store.writeKernels(newer, meta, p);
    EXPECT_TRUE(QFileInfo::exists(folder + "/00112233445566778899aabbccddeeff.CR2.Lens.5.A.psf"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/00112233445566778899aabbccddeeff.CR2.Lens.2.psf"));
    const KernelList<float> read = store.readKernels(meta, p);
    ASSERT_EQ(read.size(), 3u);
    // As long as the older file exists it is the one read, even right after newer kernels were
    // written. A write neither replaces nor removes it.
    EXPECT_EQ(samplesOf(read, 3), samplesOf(older, 3));
}

TEST_F(PsfFileStoreTest, AnotherImagesKeyDoesNotMatch)
{
    const MetaInformation meta = image();
    const UIParameters p = motion();
    PsfFileStore store(project);
    store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3)), meta, p);
    EXPECT_TRUE(store.hasMatchingFile(meta, p));
    MetaInformation other = meta;
    // Same name (the name uses the digest) but another stored key: planted by hand.
    plant(other, p, layoutOf(digestOf("ffeeddccbbaa99887766554433221100"), 3, 3, 1, 1, QByteArray(36, '\0')));
    EXPECT_FALSE(store.hasMatchingFile(meta, p));
    // A stored key that is just the first 15 of the 16 bytes must not match either, so the lengths
    // have to agree too.
    plant(other, p, layoutOf(meta.fileDigest.left(15), 3, 3, 1, 1, QByteArray(36, '\0')));
    EXPECT_FALSE(store.hasMatchingFile(meta, p));
    EXPECT_EQ(copiesLeft(), 0);
    EXPECT_FALSE(store.hasMatchingFile(image("/photos/other.jpg"), p));  // no file at all
}

TEST_F(PsfFileStoreTest, AFileFromAnotherKeyIsNotRead)
{
    const MetaInformation meta = image();
    const UIParameters p = motion();
    const QString path = plant(meta, p, layoutOf(meta.fileDigest, 3, 3, 1, 1, QByteArray(36, '\0')));
    QByteArray sealed = storetest::readAll(path);
    // Flipping one bit of the last sealed byte is enough for the file to be refused as a whole.
    sealed[sealed.size() - 1] = char(sealed[sealed.size() - 1] ^ 1);
    storetest::writeAll(path, sealed);
    const storetest::LogMark mark;
    PsfFileStore store(project);
    EXPECT_FALSE(store.hasMatchingFile(meta, p));
    // The space after the number ends it, so that a longer code starting with the same digits does
    // not pass.
    EXPECT_TRUE(mark.newText().contains("Crypto exception: " + QString::number(Sealwright::Forged) + " "));
}

TEST_F(PsfFileStoreTest, KernelListsThatDoNotFitTheModeAreNotWritten)
{
    const MetaInformation meta = image();
    // Lens parameters need three grids and motion parameters at least one; these lists fall short.
    const struct {
        const char* name;
        KernelList<float> kernels;
        UIParameters p;
    } cases[] = {
        {"lens with one grid", kernelsOf(1, Size(2, 2), Size(5, 5)), lens(2)},
        {"lens with two grids", kernelsOf(2, Size(2, 2), Size(5, 5)), lens(2)},
        {"motion with none", {}, motion()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const storetest::LogMark mark;
        PsfFileStore store(project);
        store.writeKernels(c.kernels, meta, c.p);
        EXPECT_TRUE(mark.newText().contains("PSF kernels do not fit the correction mode, not written: "));
        // A folder that was never created lists as empty too, so this holds whether or not the
        // store made one.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Grids that disagree in size, or a kernel of another size.
    KernelList<float> mixed = kernelsOf(3, Size(2, 2), Size(5, 5));
    // The header has one kernel size and one grid size for the whole file, so lists with mixed
    // sizes cannot be expressed in it. Here the third grid is 2 x 1 beside two of 2 x 2.
    mixed[2] = kernelsOf(1, Size(2, 1), Size(5, 5))[0];
    KernelList<float> odd = kernelsOf(3, Size(2, 2), Size(5, 5));
    // Only the last kernel of the middle grid differs, 4 x 5 instead of 5 x 5, so checking the
    // first kernel or first grid would miss it.
    odd[1].kernels[3] = kernelsOf(1, Size(1, 1), Size(4, 5))[0].kernels[0];
    for (const KernelList<float>* list : {&mixed, &odd}) {
        PsfFileStore store(project);
        store.writeKernels(*list, meta, lens(2));
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(PsfFileStoreTest, MetadataTextHoldsOneLinePerTagInKeyOrder)
{
    MetaInformation meta = image();
    // Given out of order on purpose. Lens sorts before Lens ID, being its prefix, and the colon
    // that follows it in the text plays no part.
    meta.tags = {{"Lens", "Zoom 24-70mm f/2.8"}, {"ISO", "100"}, {"Lens ID", "254"}};
    PsfFileStore store(project);
    store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3)), meta, motion());
    const QString path = folder + "/00112233445566778899aabbccddeeff.CR2.Motion.3.A.psf.txt";
    // The text file is the kernel file's name with .txt added. Unlike the kernels it is not sealed
    // and can be read directly.
    EXPECT_EQ(storetest::readAll(path), "ISO: 100\nLens: Zoom 24-70mm f/2.8\nLens ID: 254\n");
}

TEST_F(PsfFileStoreTest, AFailedWriteKeepsTheStoredFile)
{
    const MetaInformation meta = image();
    const UIParameters p = motion();
    PsfFileStore store(project);
    const KernelList<float> first = kernelsOf(1, Size(1, 1), Size(3, 3), 5);
    store.writeKernels(first, meta, p);
    // No key can be made any more: the new kernels are not sealed, the old file stays.
    Sealwright::setKeyFilePath("/proc/velkaro/no-key");
    store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3), 6), meta, p);
    // Must come before the read, since the first file was sealed under the default key and opens
    // only with that.
    Sealwright::setKeyFilePath({});
    EXPECT_EQ(samplesOf(store.readKernels(meta, p), 1), samplesOf(first, 1));
    // One entry means that the failed write left no temporary file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PsfFileStoreTest, TheKeyFileLocationIsASetting)
{
    const QString keyFile = QString::fromStdString(storetest::root()) + "/home/keys/kernels.key";
    // Set before the store is made, so the store works with this key file from the start.
    openSettingsStore()->setValue("Sealwright/keyFile", keyFile);
    {
        PsfFileStore store(project);
        store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3)), image(), motion());
        EXPECT_TRUE(store.hasMatchingFile(image(), motion()));
    }
    // Removed so that the store made below, and later tests, use the default key again.
    openSettingsStore()->remove("Sealwright/keyFile");
    EXPECT_TRUE(QFileInfo(keyFile).isFile());
    // Neither the group nor others may read the key file.
    EXPECT_EQ(QFileInfo(keyFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Under the default key the file does not open.
    PsfFileStore store(project);
    EXPECT_FALSE(store.hasMatchingFile(image(), motion()));
}

// Every kernel or text file below the test home, by path.
QStringList storedFiles()
{
    QStringList out;
    // Starts at the test root and not at the project folder, so files that a name with .. places
    // elsewhere below the root are found as well.
    QDirIterator it(QString::fromStdString(storetest::root()), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(".psf")) out << path;
    }
    return out;
}

TEST_F(PsfFileStoreTest, AProjectNameThatIsNotOneFolderIsRefused)
{
    const MetaInformation meta = image();
    // Steps upward, separators of both kinds, control characters and an absolute path. Each would
    // leave the profiles folder, name something other than one folder in it, or break the log
    // line.
    for (const QString name :
         {QString("../../../escaped"), QString("../escaped"), QString("a/b"), QString(".."), QString("."),
          QString("back\\slash"), QString("tab\there"), QString("new\nline"), QString("/absolute")}) {
        SCOPED_TRACE(name.toStdString());
        const QStringList before = storedFiles();
        const storetest::LogMark caseMark;
        PsfFileStore store(name);
        store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3)), meta, motion());
        EXPECT_FALSE(store.hasMatchingFile(meta, motion()));
        EXPECT_TRUE(store.readKernels(meta, motion()).empty());
        // Comparing the lists before and after shows that the write created no file, neither in
        // place nor elsewhere below the root.
        EXPECT_EQ(storedFiles(), before);
        const QString log = caseMark.newText();
        // The store is made and then called three times, yet the refusal is logged once and
        // nothing else is. The single line end also shows that a newline in the name does not
        // split the message.
        EXPECT_EQ(log.count("Project name is not a folder name"), 1) << log.toStdString();
        EXPECT_EQ(log.count('\n'), 1) << log.toStdString();
    }
    // Dots inside a name are no step up.
    PsfFileStore store("Trip..2024");
    store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3)), meta, motion());
    EXPECT_TRUE(
        QFileInfo::exists(profilesFolder() + "/Trip..2024/" + PsfFileStore::kernelFileName(meta, motion(), "A")));
}

// A relative setting would make a key per start folder.
TEST_F(PsfFileStoreTest, ARelativeKeyFileIsInTheUserDataFolder)
{
    const QString start = QString::fromStdString(storetest::root()) + "/start";
    QDir().mkpath(start);
    // The working directory belongs to the whole process, so it is kept and restored below.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(start));
    openSettingsStore()->setValue("Sealwright/keyFile", "keys/relative.key");
    {
        PsfFileStore store(project);
        store.writeKernels(kernelsOf(1, Size(1, 1), Size(3, 3)), image(), motion());
        EXPECT_TRUE(store.hasMatchingFile(image(), motion()));
    }
    openSettingsStore()->remove("Sealwright/keyFile");
    QDir::setCurrent(previous);
    // Clears a key path that may still be set, so that later tests start from the default.
    Sealwright::setKeyFilePath({});
    EXPECT_TRUE(QFileInfo(userDataFolder() + "/keys/relative.key").isFile());
    // The store must not have made a keys folder where the program was started.
    EXPECT_FALSE(QFileInfo::exists(start + "/keys"));
}

}  // namespace
