// veltrane-plot: draws a series file (veltrane-batch --series, the window's strike chart) or a sweep
// table (veltrane-sweep) as a figure for a lecture or a paper, into a PNG, SVG or PDF file. Needs no
// display: it draws offscreen.

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "blocks_figure.h"
#include "charts/chart_style.h"
#include "charts/figure.h"
#include "charts/series_figure.h"
#include "formats/csv.h"
#include "formats/line_reader.h"
#include "formats/numbers.h"
#include "formats/record.h"
#include "runs/summary.h"
#include "runs/sweep_plan.h"
#include "storage/file_writer.h"
#include "sweep_figure.h"
#include "tools/common/arguments.h"
#include "tools/common/failure.h"
#include "tools/common/headless.h"

namespace {

using namespace veltrane;

std::string Wrapped(std::string text, const std::string& mark, const std::string& entry);

// The --help text; the measures and the blocks' fields from their tables.
std::string Usage() {
  // Names are joined as prose: nothing before the first, "or" before the last, commas between, so
  // a, b and c become "a, b or c".
  std::string blockFields;
  const std::vector<std::string> names = plot::BlockMeasureNames();
  for (std::size_t k = 0; k < names.size(); ++k) {
    blockFields += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  // BLOCK_FIELDS and MEASURES are placeholders filled at the end of the function. Both must stay
  // in the text, and both end their line, since Wrapped does not count what follows the mark when
  // it measures the width.
  std::string text = R"(Usage: veltrane-plot FILE.csv -o OUT.png|OUT.svg|OUT.pdf [options]

Draws a figure of a time series (veltrane-batch --series, or a CSV saved from the window's strike
chart), of a sweep table (veltrane-sweep), or of a sweep's blocks table (veltrane-sweep --blocks), also
as another program wrote them back (pandas, R, a spreadsheet: CSV with quotes, a byte order mark, CRLF):
  series: strikes per 1,000 cycles between rows and the collisions so far, against the cycle count;
          a mark where the warm-up ends (when the file beside the series says it)
  blocks: the rate against the cycle (--x cycle, the default for it), one line for each combination,
          each point a block's mean over the seeds with a band: how the rate moves over a run
  sweep:  a measure against a parameter, one line for each combination of the parameters that vary,
          each point the mean over the seeds with a band (or, against the distribution, bars); the
          subtitle names the measured window, in how many combinations the rate drifted there (the
          paired t test of the halves over the seeds) and how the rate changed from the first half of
          the window to the second, with its 95 % interval
The strike rate moves over a run, so draw the blocks first: a rate against a parameter holds only for
the window it names.
The legend names only what tells the lines apart; what they all share stands in the subtitle. No text
is ever cut: the picture grows taller where the legend needs it. Past seven lines, the lines differ in
dash and marker too; more than 40 lines in one plot are refused.

  -o FILE               the picture: PNG, SVG or PDF, by the file's ending; it holds how it was made
                        (with the input's own record, when a FILE.json stands beside the input, and
                        the input's SHA-256)
  --size WxH            its size in pixels (default 1200x800; text scales with it)
  --font-size PX        the size of ordinary text in pixels (default: from the size)
  --title TEXT, --xlabel TEXT, --ylabel TEXT
                        the figure's title and the axes' titles, instead of the ones it chooses

Sweep tables:
  --x P                 the parameter along x (default free): free, flux, diameter, step, total,
                        distribution (the four names, with bars), cycles or warmup; cycle for a
                        blocks table, whose --y is BLOCK_FIELDS
  --y M                 the measure (default strikes_per_1000_cycles): MEASURES
  --group-by P          one line for each value of P (the other parameters must not vary)
  --facet P             a panel for each value of P, the panels sharing their axes
  --where P=V[,V]       only the rows whose P is one of the values (repeatable; P may be seed)
  --band ci|sd|minmax|none
                        the spread over the seeds: the 95 % confidence interval of the mean
                        (Student's t, the default), one standard deviation, least to most, or none
  --log-x, --log-y      logarithmic axes (a blocks table's cycles too)

Series:
  --window K            also the rate over the last K cycles at each row (a moving window)

A run (or a block) given twice in the table is counted once, and that is said. A value that does not
read, or that no figure can draw (a magnitude past 1e300; on a log axis, below 1e-300), is named by its
column and line.

Exit status: 0 done, 1 the picture could not be made or written, 2 a bad command line or file.
)";
  std::string measures;
  const std::vector<std::string> measureNames = plot::MeasureNames();
  for (std::size_t k = 0; k < measureNames.size(); ++k) {
    measures += (k == 0 ? "" : k + 1 == measureNames.size() ? " or " : ", ") + measureNames[k];
  }
  return Wrapped(Wrapped(text, "BLOCK_FIELDS", blockFields), "MEASURES", measures);
}

// The text with `mark` replaced by `entry`, wrapped as the lines around it at 104 columns, under the
// description's column.
std::string Wrapped(std::string text, const std::string& mark, const std::string& entry) {
  // The first occurrence is taken, and mark must be there: with npos, the replace at the end
  // throws std::out_of_range.
  const std::size_t at = text.find(mark);
  // Wrapped as the lines around it, at 104 columns, under the description's column.
  std::string wrapped, lineText;
  // Counts the characters before the mark on its own line: a line break at 10 and the mark at 50
  // give column 39. On a first line without a break, rfind gives npos and the unsigned arithmetic
  // wraps round to at itself.
  std::size_t column = at - text.rfind('\n', at) - 1;
  for (std::size_t start = 0; start < entry.size();) {
    std::size_t end = entry.find(' ', start);
    if (end == std::string::npos) end = entry.size();
    const std::string word = entry.substr(start, end - start);
    // The count includes one space per word. At column 95 a word of 8 letters gives 104 and stays,
    // while one of 9 gives 105 and starts a new line at column 24. The lineText test keeps an
    // overlong word from producing empty lines, and it also lets the first word stand on the
    // mark's line whatever its length.
    if (column + word.size() + 1 > 104 && !lineText.empty()) {
      wrapped += lineText + "\n" + std::string(24, ' ');
      lineText.clear();
      column = 24;
    }
    lineText += (lineText.empty() ? "" : " ") + word;
    column += word.size() + 1;
    start = end + 1;
  }
  wrapped += lineText;
  return text.replace(at, mark.size(), wrapped);
}

int Fail(int status, const std::string& message) { return tools::Fail("veltrane-plot", status, message); }

enum class Input { Series, Sweep, Blocks };

// The input: what it is, its columns, and its lines with their numbers in the file.
struct InputTable {
  // Means something only once ReadInput has returned no error; then the optional of the same kind
  // is filled and the other two are empty.
  Input kind = Input::Series;
  std::optional<sweep::TableColumns> sweep;
  std::optional<blocks_table::Columns> blocks;
  std::optional<SeriesColumns> series;
  std::vector<std::string> lines;
  std::vector<int64_t> numbers;
};

// The input's lines, read with a bound on each, the header checked before anything else is read. A
// table may come from another program (pandas, R, a spreadsheet): its columns are found by name.
std::string ReadInput(const std::string& input, InputTable& table) {
  formats::LineReader reader;
  if (QString error; !reader.Open(QString::fromStdString(input), &error)) return error.toStdString();
  QByteArray line;
  const bool any = reader.Next(line);
  if (!reader.error().isEmpty()) return reader.error().toStdString();
  const std::string header = line.toStdString();
  std::vector<std::string> names;
  std::string why;
  const bool named = any && formats::CsvFields(header, names, &why);
  // Blocks and series headers are recognised first; a header that is neither is tried as a sweep
  // table. kind is set before the columns are parsed, so a failed parse shows as an empty
  // optional, not in kind.
  if (named && blocks_table::IsHeader(names)) {
    table.kind = Input::Blocks;
    table.blocks = blocks_table::Columns::FromHeader(header, &why, true);
  } else if (named && SeriesColumns::IsHeader(names)) {
    table.kind = Input::Series;
    table.series = SeriesColumns::FromHeader(header, &why);
  } else if (named) {
    table.kind = Input::Sweep;
    table.sweep = sweep::TableColumns::FromHeader(header, &why, true);
  }
  if (!table.blocks && !table.series && !table.sweep) {
    // The parser's reason is added just for headers with a run or cycle column. For an unrelated
    // CSV, a complaint about its columns would suggest it was nearly right, so the plain message
    // stands alone.
    const bool looksLikeOne = std::any_of(names.begin(), names.end(), [](const std::string& n) { return n == "run" || n == "cycle"; });
    return "\"" + input + "\" is neither a series (veltrane-batch --series), a sweep table nor a blocks table (veltrane-sweep)" +
           (why.empty() || !looksLikeOne ? std::string() : ": " + why);
  }
  // Rows are stored unparsed; the builder for the kind parses them later and names the line of the
  // first that fails.
  while (reader.Next(line)) {
    if (line.isEmpty()) continue;
    table.lines.push_back(line.toStdString());
    table.numbers.push_back(reader.LineNumber());
  }
  return reader.error().toStdString();
}

// What a run's record says of its parameters, for a series' subtitle.
QString RunDescription(const QJsonObject& provenance) {
  const QJsonObject p = provenance.value("parameters").toObject();
  if (p.isEmpty()) return provenance.value("run").toString();
  QStringList parts;
  for (const char* key : {"free", "flux", "diameter", "step", "distribution", "seed"}) {
    const QJsonValue v = p.value(key);
    if (v.isUndefined()) continue;
    parts << QStringLiteral("%1 %2").arg(key, v.isString() ? v.toString() : QString::number(v.toInteger()));
    if (std::string(key) != "distribution") continue;
    if (const std::optional<Distribution> d = DistributionNumbered(v.toInteger())) parts.back() += QStringLiteral(" (%1)").arg(DistributionTitle(*d));
  }
  return parts.join(QStringLiteral(" \u00b7 "));
}

// What the command line asks for.
struct PlotOptions {
  std::string input, output, title, xLabel, yLabel, band = "ci";
  // The flags tell an option that was given from one left out, so a title given as empty text
  // stays empty instead of being replaced by the chosen one. xGiven lets main replace the default
  // x for a blocks table.
  bool titleGiven = false, xLabelGiven = false, yLabelGiven = false, xGiven = false;
  QSize size{1200, 800};
  // 0 leaves the text size to be derived from the picture; --font-size starts at 6, so 0 comes
  // from its absence alone.
  double fontPixels = 0;
  int64_t window = 0;
  plot::SweepChoice choice;
};

// The command line read into `o`; the message of what does not read. `answered`: --help or --version
// was answered.
std::string ReadOptions(const std::vector<std::string>& args, PlotOptions& o, bool* answered) {
  // Handlers are registered first and write into o when Parse runs; checks that need the finished
  // options follow. What depends on the kind of table, such as the names for --x and --y, is left
  // to main and the builders, since the input has not been opened yet.
  plot::SweepChoice& choice = o.choice;
  tools::Arguments cli;
  cli.Value({"-o", "--output"}, tools::NonEmpty("-o", &o.output, "a file name"));
  // Makes a handler. The inner lambda copies the pointers, as the parameters of the outer one are
  // gone by the time Parse calls it; what they point to lives in the caller's o. The empty string
  // it returns means the value was accepted.
  auto text = [](std::string* out, bool* given) {
    return [out, given](const std::string& v) {
      *out = v;
      *given = true;
      return std::string();
    };
  };
  auto name = [](std::string* out) {
    return [out](const std::string& v) {
      *out = v;
      return std::string();
    };
  };
  auto optionalName = [](std::optional<std::string>* out) {
    return [out](const std::string& v) {
      *out = v;
      return std::string();
    };
  };
  cli.Value({"--x"}, text(&choice.x, &o.xGiven));
  cli.Value({"--y"}, name(&choice.y));
  cli.Value({"--group-by"}, optionalName(&choice.groupBy));
  cli.Value({"--facet"}, optionalName(&choice.facet));
  cli.Value({"--band"}, name(&o.band));
  cli.Value({"--title"}, text(&o.title, &o.titleGiven));
  cli.Value({"--xlabel"}, text(&o.xLabel, &o.xLabelGiven));
  cli.Value({"--ylabel"}, text(&o.yLabel, &o.yLabelGiven));
  cli.Flag({"--log-x"}, &choice.logX);
  cli.Flag({"--log-y"}, &choice.logY);
  cli.Value({"--where"}, [&](const std::string& v) -> std::string {
    const std::size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) return "--where takes P=V[,V], not \"" + v + "\"";
    plot::Where w{v.substr(0, eq), {}};
    // For free=100,200 the equals sign is at 4: the first pass takes 100 up to the comma at 8, the
    // second takes 200, finds no comma and ends. A trailing or doubled comma gives an empty value
    // and is refused.
    for (std::size_t at = eq + 1;;) {
      const std::size_t comma = v.find(',', at);
      w.values.push_back(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (w.values.back().empty()) return "--where takes P=V[,V], not \"" + v + "\"";
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    choice.where.push_back(std::move(w));
    return {};
  });
  cli.Value({"--window"}, tools::WholeNumber("--window", &o.window, 1, INT64_MAX));
  cli.Value({"--font-size"}, [&](const std::string& v) -> std::string {
    int px = 0;
    if (!formats::ParseWhole(v, px) || px < 6 || px > 400) return "--font-size takes pixels from 6 to 400, not \"" + v + "\"";
    o.fontPixels = px;
    return {};
  });
  cli.Value({"--size"}, [&](const std::string& v) -> std::string {
    const std::size_t x = v.find('x');
    int w = 0, h = 0;
    // The missing x is tested first, since x + 1 would otherwise wrap round to 0 and take the
    // whole text as the height. 1200x800 splits at 4 into 1200 and 800.
    if (x == std::string::npos || !formats::ParseWhole(v.substr(0, x), w) || !formats::ParseWhole(v.substr(x + 1), h) ||
        w < 200 || h < 150 || w > 10000 || h > 10000) {
      return "--size takes WxH, from 200x150 to 10000x10000, not \"" + v + "\"";
    }
    o.size = QSize(w, h);
    return {};
  });
  cli.Words([&](const std::string& word) -> std::string {
    if (!o.input.empty()) return "one input file only (see --help)";
    o.input = word;
    return {};
  });
  if (std::string error = cli.Parse({args.begin() + 1, args.end()}); !error.empty()) return error;
  *answered = tools::AnswerHelpOrVersion(cli, "veltrane-plot", Usage().c_str());
  if (*answered) return {};
  if (o.input.empty() || o.output.empty()) return "an input file and -o OUT.png, OUT.svg or OUT.pdf are needed (see --help)";
  // main relies on this check when it dereferences PictureFormatOf for the same name.
  if (!PictureFormatOf(QString::fromStdString(o.output))) return "-o takes a file ending in .png, .svg or .pdf";
  if (o.band == "ci") choice.band = plot::Band::Ci;
  else if (o.band == "sd") choice.band = plot::Band::Sd;
  else if (o.band == "minmax") choice.band = plot::Band::MinMax;
  else if (o.band == "none") choice.band = plot::Band::None;
  else return "--band takes ci, sd, minmax or none, not \"" + o.band + "\"";
  // Left unset when not given, so a builder's value_or falls back to its own title.
  if (o.titleGiven) choice.title = QString::fromStdString(o.title);
  if (o.xLabelGiven) choice.xLabel = QString::fromStdString(o.xLabel);
  if (o.yLabelGiven) choice.yLabel = QString::fromStdString(o.yLabel);
  return {};
}

// A blocks table's figure: each block once, as a run given twice is one run.
std::string BlocksFigureOf(const InputTable& table, const plot::SweepChoice& choice, FigureSpec& figure) {
  // Takes an index into the parsed rows, which equals the index into table.lines because the loop
  // below adds one entry for each line or returns.
  auto lineName = [&](std::size_t k) { return "line " + std::to_string(table.numbers[k]); };
  std::vector<blocks_table::Line> blocks;
  for (std::size_t k = 0; k < table.lines.size(); ++k) {
    std::string why;
    const std::optional<blocks_table::Line> line = blocks_table::ParseLine(table.lines[k], *table.blocks, &why);
    if (!line) return lineName(k) + " is not a row of a blocks table: " + why;
    blocks.push_back(*line);
  }
  sweep::BlocksOnce once = sweep::OncePerBlock(std::move(blocks), lineName);
  // A conflict ends the figure with its message, while a note goes to stderr and the drawing
  // continues with once.lines.
  if (!once.conflict.empty()) return once.conflict;
  if (!once.note.empty()) std::fprintf(stderr, "veltrane-plot: %s\n", once.note.c_str());
  if (once.lines.empty()) return "the table has no rows";
  return plot::BlocksFigure(once.lines, choice, figure);
}

// A sweep table's figure: each run once, as the summary counts it.
std::string SweepFigureOf(const InputTable& table, const plot::SweepChoice& choice, FigureSpec& figure) {
  auto lineName = [&](std::size_t k) { return "line " + std::to_string(table.numbers[k]); };
  std::vector<sweep::Row> rows;
  for (std::size_t k = 0; k < table.lines.size(); ++k) {
    std::string why;
    const std::optional<sweep::Row> row = sweep::ParseRow(table.lines[k], *table.sweep, &why);
    if (!row) return lineName(k) + " is not a row of a sweep table: " + why;
    // Tested while the row's index still leads to its line in the file, and with the choice at
    // hand, since what can be drawn depends on the axes asked for.
    if (why = plot::UndrawableValue(*row, choice); !why.empty()) return lineName(k) + ": " + why;
    rows.push_back(*row);
  }
  sweep::RunsOnce once = sweep::OncePerRun(std::move(rows), lineName);
  if (!once.conflict.empty()) return once.conflict;
  if (!once.note.empty()) std::fprintf(stderr, "veltrane-plot: %s\n", once.note.c_str());
  if (once.rows.empty()) return "the table has no rows";
  return plot::SweepFigure(once.rows, choice, figure);
}

// A series' figure, with the warm-up and the first count its record gives.
std::string SeriesFigureOf(const InputTable& table, const PlotOptions& o, const QString& source,
                           const std::optional<QJsonObject>& record, FigureSpec& figure) {
  if (o.window > 0 && !o.choice.where.empty()) return "--where is for sweep tables, and this is a series";
  std::vector<SeriesRow> rows;
  for (std::size_t k = 0; k < table.lines.size(); ++k) {
    std::string why;
    const std::optional<SeriesRow> row = ParseSeriesRow(table.lines[k], *table.series, &why);
    if (!row) return "line " + std::to_string(table.numbers[k]) + " is not a row of a series: " + why;
    rows.push_back(*row);
  }
  SeriesFigureOptions options;
  options.title = o.choice.title.value_or(QStringLiteral("Strikes over the run: %1").arg(QFileInfo(source).fileName()));
  // The record is optional: without it no subtitle is set here, and warm-up and start keep the
  // defaults of SeriesFigureOptions.
  if (record) {
    options.subtitle = RunDescription(*record);
    if (const std::optional<int64_t> warmup = formats::RecordedWarmup(*record); warmup && *warmup > 0) options.warmup = *warmup;
    // A count the run can have (0 to 2147483647); any other is no start.
    const qint64 start = record->value("start_cycle").toInteger(-1);
    if (start >= 0 && start <= INT32_MAX) options.start = start;
  }
  if (o.window > 0) options.window = o.window;
  const std::string error = SeriesFigure(rows, options, figure);
  // The labels go on after SeriesFigure so that they replace what it set. value() holds because
  // ReadOptions fills the optional whenever the flag is set. An error does not matter at this
  // point, as main then discards the figure.
  if (o.xLabelGiven) figure.x.title = o.choice.xLabel.value();
  if (o.yLabelGiven) figure.y.title = o.choice.yLabel.value();
  return error;
}

// How the picture was made: the command, and the table drawn, by its bytes (a figure can be checked
// against the table it claims to show) and its own record.
QJsonObject PictureRecord(const std::vector<std::string>& args, const QString& source, const std::optional<QJsonObject>& record) {
  QJsonObject provenance = formats::Provenance(args);
  // The absolute path keeps the record independent of the folder the command ran in, which a
  // relative name on the command line is not.
  QJsonObject from{{"file", QDir::toNativeSeparators(QFileInfo(source).absoluteFilePath())}};
  // Reads the file again from disk, so the hash covers its raw bytes, header and blank lines
  // included, not the parsed rows. If it cannot be opened or read, the key is left out and the
  // picture is still made.
  if (QFile file(source); file.open(QIODevice::ReadOnly)) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (hash.addData(&file)) from.insert("sha256", QString::fromLatin1(hash.result().toHex()));
  }
  if (record) from.insert("provenance", *record);
  provenance.insert("source", from);
  return provenance;
}

}  // namespace

// Runs in stages that build on one another: options, input, a check of the choice against the kind
// of table, the input's record, the figure, its bytes, the file. A failure returns at its stage,
// so the output is written last, after the earlier stages have succeeded.
int main(int argc, char** argv) {
  // Offscreen, and quiet where the session has no runtime folder: a chart needs Qt's widgets, never a display.
  const tools::HeadlessGui headless;
  // Copied before QApplication is built, since that removes the options it recognises from argv;
  // the picture's record keeps the full command.
  const std::vector<std::string> args(argv, argv + argc);
  PlotOptions o;
  bool answered = false;
  if (const std::string error = ReadOptions(args, o, &answered); !error.empty()) return Fail(2, error);
  if (answered) return 0;
  plot::SweepChoice& choice = o.choice;

  QApplication app(argc, argv);
  InputTable table;
  if (const std::string error = ReadInput(o.input, table); !error.empty()) return Fail(2, error);
  const Input kind = table.kind;
  if (kind == Input::Blocks && !o.xGiven) choice.x = "cycle";
  // A blocks table's choice is checked by BlocksFigure instead. A sweep with --x cycle skips this
  // check so that the more specific message below is the one given.
  if (kind != Input::Blocks && choice.x != "cycle") {
    if (const std::string error = plot::CheckChoice(choice); !error.empty()) return Fail(2, error);
  }
  // The two comparisons agree for blocks with cycle and for a sweep with another parameter. A
  // sweep with cycle, or blocks with free, differ and are refused. A series passes, since its
  // builder does not use x.
  if ((choice.x == "cycle") != (kind == Input::Blocks) && kind != Input::Series) {
    return Fail(2, kind == Input::Blocks ? "a blocks table is drawn against the cycle: --x cycle"
                                         : "--x cycle draws a blocks table (veltrane-sweep --blocks writes NAME.blocks.csv)");
  }
  const QString source = QString::fromStdString(o.input);
  QString recordError;
  // An absent record is silent; one that does not read costs a warning, and the picture is drawn
  // without it.
  const std::optional<QJsonObject> record = formats::ReadSidecar(source, &recordError);
  if (!recordError.isEmpty()) {
    std::fprintf(stderr, "veltrane-plot: %s; the picture says nothing of the input's making\n", qPrintable(recordError));
  }

  FigureSpec figure;
  const std::string error = kind == Input::Blocks  ? BlocksFigureOf(table, choice, figure)
                            : kind == Input::Sweep ? SweepFigureOf(table, choice, figure)
                                                   : SeriesFigureOf(table, o, source, record, figure);
  if (!error.empty()) return Fail(2, error);
  figure.size = o.size;
  figure.fontPixels = o.fontPixels;

  // Drawn whole before anything is written: a picture that cannot be made leaves the old file as it was.
  const QString out = QString::fromStdString(o.output);
  QByteArray bytes;
  QString reason;
  if (!DrawFigure(figure, *PictureFormatOf(out), PictureRecord(args, source, record), &bytes, &reason)) {
    return Fail(1, WriteFailure(out, reason).toStdString());
  }
  QString writeError;
  if (!WriteWholeFile(out, bytes, &writeError)) return Fail(1, writeError.toStdString());
  return 0;
}
