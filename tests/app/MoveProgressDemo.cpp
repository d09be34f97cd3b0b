// Moves a large demo file onto another file system with the copy slowed
// down, for a look at the progress window under a real X server:
//   move_progress_demo SOURCE_FOLDER TARGET_FOLDER   (two file systems)
#include <unistd.h>

#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Main.h"
#include "app/MoveProgress.h"
#include "media/MediaSetup.h"
#include "platform/CodePage.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  media::PrepareApplication();
  TApplication app(argc, argv);
  const std::string source = argv[1], target = argv[2];  // UTF-8, as the file system has them
  const std::string name = "Отпуск на море 2019.avi";
  for (const char* small : {"Выпускной.avi", "Дача, июль.avi", "Свадьба Лены.avi"})
    std::ofstream(source + "/" + small) << small;
  {
    std::ofstream big(source + "/" + name, std::ios::binary);
    const std::vector<char> block(1 << 20, 'x');
    for (int i = 0; i < 96; ++i) big.write(block.data(), block.size());
  }
  QTemporaryDir settings;
  const std::string ops = settings.filePath("ops.txt").toStdString();
  std::ofstream(ops) << "EditDir.Text=" << platform::Cp1251FromUtf8(source)
                     << "\r\nEditDelDir.Text=\r\nEditMask.Text=*.avi\r\nEditBibl.Text="
                     << platform::Cp1251FromUtf8(target) << "\r\n";
  TFormMV form(ops);
  form.show();
  bool ok = false;
  QTimer::singleShot(500, &form, [&] {
    const auto slow = [](std::string_view from, std::string_view to,
                         const platform::MoveProgress& progress) {
      return platform::MoveFileNoReplaceWithCopyFault(
          from, to, [](std::uint64_t) { return ::usleep(250'000), 0; }, progress);
    };
    ok = MoveWithProgress(&form, platform::Cp1251FromUtf8(source + "/" + name),
                          platform::Cp1251FromUtf8(target + "/" + name), slow);
    app.quit();
  });
  app.exec();
  form.FormDestroy();
  std::printf("moved=%d\n", ok);
  return ok ? 0 : 1;
}
