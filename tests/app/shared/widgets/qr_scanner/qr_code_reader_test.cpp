// Reading QR codes from pictures: texts (Thai included), pictures as a camera or a file gives them.
#include "shared/widgets/qr_code_reader.h"

#include "qr_test_images.h"

#include <QTransform>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// name becomes the parameter's part of the test name through the lambda at the instantiation.
struct ReadCase {
    const char* name;
    QString text;
};

class QrCodeReaderTexts : public ::testing::TestWithParam<ReadCase> {};

TEST_P(QrCodeReaderTexts, ReadsTheTextBack) {
    const QString text = GetParam().text;
    // read returns every code found. A picture of one code yields a one-element list holding the
    // text as written.
    EXPECT_EQ(QrCodeReader::read(test::qrImage(text)), QStringList{text});
    EXPECT_EQ(QrCodeReader::firstText(test::qrImage(text)), text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QrCodeReaderTexts,
    ::testing::Values(ReadCase{"ClaimCode", QStringLiteral("LM1234567890")},
                      ReadCase{"Thai", QStringLiteral("รหัสรับหนังสือ ทดลอง ๑๒๓")},
                      ReadCase{"Url", QStringLiteral("https://example.test/claim?code=AB12&lang=th")},
                      ReadCase{"MixedLines", QStringLiteral("หนังสือ: LM-42\nราคา 0")}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(QrCodeReader, ThaiWithoutEncodingMarkIsReadAsUtf8) {
    // Many phone apps write UTF-8 without announcing it; the reader must not turn it into Latin-1.
    // The writer takes the UTF-8 bytes as Latin-1 characters, so the code carries no ECI mark.
    const QString text = QStringLiteral("สวัสดี ครับ");
    // Each UTF-8 byte becomes one Latin-1 character, so a Latin-1 writer puts exactly the UTF-8
    // bytes into the code.
    const QString bytesAsLatin1 = QString::fromLatin1(text.toUtf8());
    // No character set is given, so the reader must tell the encoding from the bytes alone.
    EXPECT_EQ(QrCodeReader::firstText(test::qrImage(bytesAsLatin1, 240, ZXing::CharacterSet::Unknown)), text);
}

struct PictureCase {
    const char* name;
    QImage picture;
};

class QrCodeReaderPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(QrCodeReaderPictures, FindsTheCodeInThePicture) {
    EXPECT_EQ(QrCodeReader::firstText(GetParam().picture), QStringLiteral("LM0001"));
}

QImage onTransparent() {
    // Dark modules on a transparent background, as a code saved from a drawing program.
    const QImage code = test::qrImage(QStringLiteral("LM0001"));
    QImage picture(code.size(), QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha. A reader looking only at colour would see the
    // whole background as dark.
    picture.fill(Qt::transparent);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            if (qGray(code.pixel(x, y)) < 128)
                picture.setPixel(x, y, qRgba(0, 0, 0, 255));
    return picture;
}

// The same code in four kinds of picture: placed in a larger frame, in a three-byte RGB format,
// turned 90 degrees, and dark on transparent.
INSTANTIATE_TEST_SUITE_P(
    Pictures, QrCodeReaderPictures,
    ::testing::Values(
        PictureCase{"InAWideFrame",
                    test::sceneWith(test::qrImage(QStringLiteral("LM0001"), 200), {1280, 720}, {700, 300})},
        PictureCase{"Rgb888Frame", test::sceneWith(test::qrImage(QStringLiteral("LM0001"), 200), {640, 480},
                                                   {40, 40}, QImage::Format_RGB888)},
        PictureCase{"TurnedAQuarter",
                    test::qrImage(QStringLiteral("LM0001")).transformed(QTransform().rotate(90))},
        PictureCase{"OnTransparent", onTransparent()}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// A null image, a blank one and a single blank pixel each give an empty list or an empty text.
TEST(QrCodeReader, PicturesWithoutACodeFindNothing) {
    EXPECT_TRUE(QrCodeReader::read(QImage()).isEmpty());
    EXPECT_TRUE(QrCodeReader::read(test::blankImage()).isEmpty());
    EXPECT_TRUE(QrCodeReader::firstText(test::blankImage({1, 1})).isEmpty());
}

TEST(QrCodeReader, ReadsEveryCodeOfAPicture) {
    QImage picture = test::sceneWith(test::qrImage(QStringLiteral("FIRST"), 200), {640, 320}, {20, 60});
    {
        QPainter painter(&picture);
        painter.drawImage(QPoint(400, 60), test::qrImage(QStringLiteral("SECOND"), 200));
    }
    QStringList texts = QrCodeReader::read(picture);
    // Sorted, because the reader's order of codes is not what is being checked.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("FIRST"), QStringLiteral("SECOND")}));
}

TEST(QrCodeReader, GreyCopyKeepsTransparentPartsWhite) {
    const QImage grey = QrCodeReader::toGrey(onTransparent());
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    // The corner pixel was left transparent, so the grey copy must make it white (255) to read as
    // background rather than as a black module.
    EXPECT_EQ(qGray(grey.pixel(0, 0)), 255);
}

} // namespace
} // namespace lumaret
