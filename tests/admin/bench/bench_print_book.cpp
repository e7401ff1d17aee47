// The song book of a venue of 100,000 songs (default options: language, then word count, a
// heading on every page) printed to an A4 PDF, from the preparation to the closed file; beside
// pdftocairo rewriting the same PDF (an outside PDF writer over the same pages) and a bare
// QPainter loop drawing the same frames and texts (the floor).
//   bench_print_book [songs] [keep.pdf]   (the venue is made in the temporary folder and removed;
//   the book is copied to keep.pdf when given)
#include <unistd.h>

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/printing/print_frame.h"
#include "admin/printing/print_list_dlg.h"
#include "admin/printing/song_book_painter.h"
#include "platform/db/record_binding.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/window_program.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/song_list_record.h"
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;

namespace {

// Inserts `songs` rows into Song inside one transaction, one insert statement per song. It returns
// false at the first insert whose Open does not return 1, before Commit is reached; otherwise it
// returns the commit's result. Example for i = 13: words = 2 + 13 % 11 = 4, so the title takes
// characters 3, 4, 5 and 6 of the table. Lang is 13 % 7 = 6, WordNum is 4, the singer ends in 13
// and the SongID is 100013.
bool Fill(zr::CAdoConnection& db, int songs) {
  zr::records::CTransaction transaction(db);
  zr::CAdoRecordset rs;
  rs.SetConnection(&db);
  for (int i = 0; i < songs; ++i) {
    // Titles of 2 to 12 characters, seven languages, the word count the title gives.
    const int words = 2 + i % 11;
    std::string title;
    static const char* const kCharacters[] = {"爱", "我", "的", "你", "心", "天", "月", "亮", "春", "风"};
    // The start index moves with i, so neighbouring songs get different titles even when their
    // lengths match.
    for (int w = 0; w < words; ++w) title += kCharacters[(i + w) % 10];
    const std::string sql = "insert into Song (SongID,Name,Singer,Lang,Type,WordNum,PY) values ('" +
                            std::to_string(100000 + i) + "','" + title + "','歌手" + std::to_string(i % 5000) +
                            "'," + std::to_string(i % 7) + ",1," + std::to_string(std::min(words, 9)) + ",'GQ')";
    if (rs.Open(zr::text::Utf8ToUtf16(sql)) != 1) return false;
  }
  return transaction.Commit();
}

// The job, the probe and the floor all set their printers here, so all three lay out the same A4
// page with the printer margins kept (not full page) at the same resolution.
void SetPdf(QPrinter& printer, const fs::path& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(false);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric or zero argument makes atoi give 0, which is raised to 1 so Fill always inserts
  // at least one song.
  const int songs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  // Offscreen lets the run work without a display, and a platform the caller already set is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zr::widgets::InstallFontSubstitutions();

  // The folder name carries the process id, so two runs at once do not share a venue, and any
  // leftover folder of that name is cleared first.
  const fs::path venue = fs::temp_directory_path() / ("zr_print_bench_" + std::to_string(::getpid()));
  fs::remove_all(venue);
  fs::create_directories(venue);
  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);
  const fs::path file = venue / "Tarvo.dat";
  const std::string password = zr::settings::DatabasePassword();
  if (!zr::records::CreateVenueDatabase(file, password, {})) {
    std::fputs("cannot make the venue database\n", stderr);
    return 1;
  }
  int status = 0;
  {
    // These objects live inside this block, so the connection, the recordset and the dialog are
    // destroyed before the folder is removed at the end.
    zr::CAdoConnection db;
    if (!db.OpenAccess(zr::text::Utf8ToUtf16(file.string()), password) || !Fill(db, songs)) {
      std::fputs("cannot fill the venue database\n", stderr);
      return 1;
    }
    zr::CAdoRecordset recordset;
    recordset.SetConnection(&db);
    zr::admin::CPrintListDlg dialog(recordset);
    const fs::path book = venue / "book.pdf";

    // The whole job as the frame runs it: prepare, then every page, then the closed file.
    zr::admin::PrintCallbacks callbacks;
    callbacks.prepare = [&](zr::admin::CPrintInfo& info) { dialog.PreparePrinting(info); };
    callbacks.draw = [&](QPainter& painter, zr::admin::CPrintInfo& info) { dialog.PrintPage(painter, info); };
    // The view drives the two callbacks: prepare once, then draw for each page, as the existing
    // comment above describes.
    zr::admin::CWrapperView view(callbacks);
    int pages = 0;
    std::puts("Song book to PDF (prepare, pages, closed file)");
    // Each of the three runs builds a fresh printer that is destroyed at the end of the lambda, so
    // writing and closing the PDF fall inside the measured time and each run overwrites book.pdf.
    const double job = zr::bench::TimedMedian(3, [&] {
      QPrinter printer(QPrinter::HighResolution);
      SetPdf(printer, book);
      pages = view.PrintTo(printer, false);
    });
    // The size reported is that of the book from the last run.
    std::printf("songs %d, pages %d, PDF %.1f MB\n", songs, pages, fs::file_size(book) / 1e6);
    // The run counts as failed when no page was printed or the printed count differs from the
    // layout's last page number.
    if (pages != dialog.Layout().LastPage() || pages == 0) status = 1;

    std::puts("Prepare alone (query and layout)");
    // A fresh CPrintInfo on each run, so no state carries over from the job or from the run
    // before.
    const double prepare = zr::bench::TimedMedian(3, [&] {
      zr::admin::CPrintInfo info;
      dialog.PreparePrinting(info);
    });
    std::puts("Query alone (the rows walked through the bound record)");
    const double query = zr::bench::TimedMedian(3, [&] {
      zr::CAdoRecordset rs;
      rs.SetConnection(&db);
      // The query is built from the dialog's own options, and the record is bound so that each
      // MoveNext fills it, as in the printing path. The loop only counts rows.
      rs.Open(zr::admin::CSongBookLayout::BuildQuery(dialog.ReadOptions().keys));
      zr::records::SongListRecord song;
      zr::db::RecordBinding binding;
      song.Bind(binding);
      rs.BindRecord(binding);
      long rows = 0;
      for (; !rs.IsEOF(); rs.MoveNext()) ++rows;
      // The status is set inside the lambda, so a wrong row count in any of the three runs marks
      // the whole bench as failed.
      if (rows != songs) status = 1;
    });

    // The floor: the same operations, computed beforehand, drawn by a bare loop.
    std::puts("Bare QPainter loop over the same frames and texts");
    // This printer is never painted on; its logical DPI and height give PageOps the same geometry
    // the real job uses.
    QPrinter probe(QPrinter::HighResolution);
    SetPdf(probe, venue / "probe.pdf");
    const zr::admin::DeviceMetrics metrics{probe.logicalDpiX(), probe.logicalDpiY(), probe.height()};
    std::vector<std::vector<zr::admin::DrawOp>> allOps;
    // Pages are numbered from 1 up to and including LastPage. All operations are computed here,
    // outside the timed lambda, so the floor measures drawing alone.
    for (int page = 1; page <= dialog.Layout().LastPage(); ++page) {
      allOps.push_back(dialog.Layout().PageOps(page, metrics, u"www.example.com", 0, 0));
    }
    const double floor = zr::bench::TimedMedian(3, [&] {
      QPrinter printer(QPrinter::HighResolution);
      SetPdf(printer, venue / "floor.pdf");
      QPainter painter(&printer);
      // The two fonts are made once per run rather than per text.
      const QFont body = zr::admin::CellHeightFont(12, metrics.dpiY, &printer);
      const QFont title = zr::admin::CellHeightFont(18, metrics.dpiY, &printer);
      bool first = true;
      for (const auto& ops : allOps) {
        // A QPainter on a QPrinter already starts on the first page, so newPage is called only
        // between pages.
        if (!first) printer.newPage();
        first = false;
        for (const auto& op : ops) {
          const QRect rect(op.rect.x, op.rect.y, op.rect.width, op.rect.height);
          if (op.kind == zr::admin::DrawOp::kFrame) {
            // With a one-pixel pen, QPainter::drawRect covers width + 1 pixels. Shrinking by one
            // keeps the frame inside its rect, so a 100-wide rect is drawn from x to x + 99.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
          } else if (op.kind == zr::admin::DrawOp::kLine) {
            // The line runs from the top-left corner by the rect's width and height, so a rect of
            // height 0 gives a horizontal line.
            painter.drawLine(rect.topLeft(), rect.topLeft() + QPoint(rect.width(), rect.height()));
          } else if (op.kind == zr::admin::DrawOp::kText) {
            painter.setFont(op.font == zr::admin::DrawOp::kTitle ? title : body);
            painter.drawText(rect, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine,
                             QString::fromStdU16String(op.text));
          }
        }
      }
    });

    std::puts("pdftocairo -pdf rewriting the same book");
    // The paths are single-quoted for the shell, and the input is the book written by the last job
    // run.
    const std::string command = "pdftocairo -pdf '" + book.string() + "' '" + (venue / "cairo.pdf").string() + "'";
    const double cairo = zr::bench::TimedMedian(3, [&] {
      // A non-zero exit from any run marks the bench as failed.
      if (std::system(command.c_str()) != 0) status = 1;
    });

    // Pages per second from milliseconds. For example, 500 pages in 2000 ms gives 250 pages/s.
    const auto rate = [&](double ms) { return pages / (ms / 1000.0); };
    std::printf("song book   %8.1f ms  %7.1f pages/s\n", job, rate(job));
    std::printf("  prepare   %8.1f ms  (%.1f%% of the job), query alone %.1f ms (%.1f%%)\n", prepare,
                100 * prepare / job, query, 100 * query / job);
    std::printf("bare loop   %8.1f ms  %7.1f pages/s (floor)\n", floor, rate(floor));
    std::printf("pdftocairo  %8.1f ms  %7.1f pages/s (reference)\n", cairo, rate(cairo));
    // Both jobs print the same number of pages, so the ratio of their rates reduces to cairo /
    // job. For example, a 400 ms job against 1000 ms for pdftocairo prints 2.50.
    std::printf("song book / pdftocairo pages per second: %.2f (goal at least 2.5)\n", cairo / job);
    // The copy is made after all timing and before the folder is removed.
    if (argc > 2) fs::copy_file(book, argv[2], fs::copy_options::overwrite_existing);
  }
  fs::remove_all(venue);
  return status;
}
