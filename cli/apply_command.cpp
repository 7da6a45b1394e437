// `zedova apply`: filter an image file through the module and write the result.
#include "cli/commands.h"
#include "cli/output_checks.h"
#include "cli/progress.h"
#include "cli/run_inputs.h"
#include "cli/standard_streams.h"
#include "core/band_writer.h"
#include "core/dialog_front_end.h"
#include "core/image.h"
#include "core/image_filter.h"
#include "core/parameter_store.h"
#include "core/run_request.h"
#include "core/source_stream.h"
#include "core/test_stops.h"
#include "core/tile_workers.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace core {

namespace {

// Where and how --dialog shows the dialog, and the main window's caption.
DialogOptions dialogOptionsFor(const CommandLine& line) {
    DialogOptions options;
    options.display = line.display;
    options.screen = line.screen;
    options.script = line.script;
    options.screenshot = line.screenshot;
    options.caption = "Zedova - " + line.input;
    options.asker = "--dialog";
    return options;
}

// "" when each encoding option given suits the output's format, else which does not.
std::string encodingOptionsFit(const CommandLine& line, FileFormat format) {
    struct Option {
        bool given;
        const char* name;
        FileFormat format;
        const char* formatName;
    };
    const Option options[] = {
        {line.quality.has_value(), "--quality", FileFormat::jpeg, "JPEG"},
        {line.tiffCompression.has_value(), "--compression", FileFormat::tiff, "TIFF"},
        {line.pngLevel.has_value(), "--png-level", FileFormat::png, "PNG"}};
    for (const Option& option : options) {
        if (option.given && option.format != format) {
            return std::string(option.name) + " goes with a " + option.formatName +
                   " output, which " + line.output + " is not";
        }
    }
    return "";
}

// The encoding options over the output's encoding.
void applyEncodingOptions(const CommandLine& line, Encoding& encoding) {
    encoding.jpegQuality = line.quality.value_or(encoding.jpegQuality);
    // A compression chosen anew differences each row first (the horizontal predictor, which
    // only LZW, Deflate and Zstandard take): on a photograph's raw samples LZW alone can come
    // out larger than no compression. The input's own compression keeps its own predictor.
    if (line.tiffCompression && *line.tiffCompression != encoding.tiffCompression) {
        encoding.tiffPredictor = 2; // PREDICTOR_HORIZONTAL
    }
    encoding.tiffCompression = line.tiffCompression.value_or(encoding.tiffCompression);
    encoding.pngLevel = line.pngLevel.value_or(encoding.pngLevel);
}

// What the steps of one apply run hand on to each other.
struct ApplyRun {
    FileFormat outputFormat = FileFormat::unknown;
    StdinCopy stdinCopy; // the input, when it is "-"
    Image input;
    Image output;
    BandWriter band; // writing `output` as the run goes, when it goes to a file
    bool banded = false;
    PixelBuffer mask; // of --mask FILE
    KeptParameters kept;
    std::optional<ValidatedRun> request;
    LoadedModule module;
    ImageRunOutcome outcome;
    int threads = 1; // the run's in all
    double started = progressSeconds();
    std::unique_ptr<ProgressBar> bar; // from the filter's start to the output's end
    // The input decoded while the run goes, whose pixels `input` borrows. Last, so that its
    // decoder is done before anything it tells of the read goes.
    std::unique_ptr<StreamedImage> stream;
};

// Where the output goes, checked before the input is read: a file that can be written there
// and is neither the input (unless --in-place) nor the mask, or stdout that is no terminal.
Failure checkOutput(const CommandLine& line) {
    if (line.output == "-") {
        if (standardStreamWasClosed(STDOUT_FILENO)) {
            return {"-: stdout is closed; redirect it, or name a file", EXIT_USAGE};
        }
        if (isatty(STDOUT_FILENO)) {
            return {"-: stdout is a terminal; redirect it, or name a file", EXIT_USAGE};
        }
        return {};
    }
    if (std::string problem = outputProblem(line.output); !problem.empty()) {
        return {problem};
    }
    if (line.input != "-" && !line.inPlace && sameFile(line.input, line.output)) {
        return {"the output " + line.output + " is the input " + line.input +
                    "; give --in-place to replace it",
                EXIT_USAGE};
    }
    if (!line.maskFile.empty() && sameFile(line.maskFile, line.output)) {
        return {"the output " + line.output + " is the mask " + line.maskFile, EXIT_USAGE};
    }
    return {};
}

// The output's format from its name, then the input, its size checked from the header against
// the limits and what the module and the platform take.
Failure readInput(const CommandLine& line, ApplyRun& run) {
    // "-" as the output: stdout, in the format --format names, else the input's.
    const bool toStdout = line.output == "-";
    FileFormat& outputFormat = run.outputFormat;
    outputFormat = toStdout ? formatNamed(line.outputFormat) : formatFromExtension(line.output);
    if (Failure failure = checkOutput(line)) {
        return failure;
    }
    if (outputFormat == FileFormat::unknown && !toStdout) {
        return {line.output + ": unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)",
                EXIT_USAGE};
    }
    if (std::string problem = encodingOptionsFit(line, outputFormat);
        outputFormat != FileFormat::unknown && !problem.empty()) {
        return {problem, EXIT_USAGE};
    }
    if (line.input == "-") {
        if (std::string error = run.stdinCopy.take(); !error.empty()) {
            return {"-: " + error};
        }
    }
    Expected<ImageLimits> process = processImageLimits();
    if (!process) {
        return failureOf(process.error());
    }
    ImageLimits limits = withRunLimits(*process);
    limits.threads = threadCount(line.threads);
    std::vector<std::string> warnings;
    const std::string& path = line.input == "-" ? run.stdinCopy.path() : line.input;
    // A file whose rows come one by one as they are decoded is decoded beside the run; not
    // for a dialog, whose preview reads the whole image, nor for the alpha plane as the mask,
    // which is made of the whole image before the run, nor when the output's format is still
    // to follow the input's.
    if (!line.dialog && !line.maskAlpha && outputFormat != FileFormat::unknown &&
        decodesInRows(path)) {
        Expected<std::unique_ptr<StreamedImage>> opened = StreamedImage::open(path, limits);
        if (!opened) {
            return failureOf(opened.error(), line.input);
        }
        run.stream = std::move(*opened);
        run.input = run.stream->header();
    } else if (Expected<void> read = readImage(path, run.input, warnings, limits); !read) {
        return failureOf(read.error(), line.input);
    }
    if (outputFormat == FileFormat::unknown) {
        outputFormat = run.input.encoding.format;
        if (std::string problem = encodingOptionsFit(line, outputFormat); !problem.empty()) {
            return {problem, EXIT_USAGE};
        }
    }
    for (const std::string& warning : warnings) {
        reportWarning(line.input + ": " + warning);
    }
    // A format that cannot hold the input is no mistake of the options: exit 1, as always.
    if (Expected<void> holds = formatCanHold(outputFormat, run.input); !holds) {
        return {line.output + ": " + holds.error().message};
    }
    return {};
}

// The mask file and the kept parameters, then the run's request, checked against the image.
Failure checkTheRequest(const CommandLine& line, ApplyRun& run) {
    if (!line.maskFile.empty()) {
        if (std::string error =
                readMaskFile(line, run.input.width, run.input.height, "image", run.mask);
            !error.empty()) {
            return {error};
        }
    }
    run.kept = loadKeptParameters(line);
    RunRequest request = requestFor(line, run.kept);
    if (run.mask) {
        request.maskSource = MaskSource::pixels;
        request.maskPixels = run.mask.get();
        request.maskWidth = run.input.width;
        request.maskHeight = run.input.height;
    }
    Expected<ValidatedRun> validated = validate(request, viewOf(run.input));
    if (!validated) {
        return failureOf(validated.error(), line.input);
    }
    run.request = std::move(validated.value());
    return {};
}

Failure loadTheModule(const CommandLine& line, ApplyRun& run) {
    if (Expected<void> opened = openModule(modulePath(line.modulePath), run.module); !opened) {
        return failureOf(opened.error());
    }
    return {};
}

// How the output is encoded beside a run of `threads`: the threads of the run's the encoder
// takes while the run goes on (`beside`), and whether it works in turns with the run
// (FinishedRows::takeTurns). A compressed file's encoder (deflate, JPEG) is busy beside the
// run: one of its threads, and in turns with a run of one, which then encodes its finished rows
// between its tiles instead of holding the whole image for a write after it. An uncompressed
// TIFF's writer only hands the finished strips to the kernel and sleeps while it waits for
// rows: one of the run's threads where it has three or more, else none rather than half of the
// filter's (writing as the rows come costs less than writing after, the rows released as
// written: a tenth less CPU, a third less time at one thread).
struct EncoderShare {
    int beside = 0;
    bool inTurns = false;
};
EncoderShare encoderThreads(int threads, const Encoding& encoding) {
    const bool compressed = encoding.format != FileFormat::tiff || encoding.tiffCompression != 1;
    if (compressed) {
        return threads >= 2 ? EncoderShare{1, false} : EncoderShare{0, true};
    }
    return {threads >= 3 ? 1 : 0, false};
}

// The parameters dialog when asked for, then the module's run over the pixels.
Failure filterImage(const CommandLine& line, ApplyRun& run) {
    if (Expected<void> made =
            makeImage(run.output, run.input.width, run.input.height, run.input.colour,
                      run.input.hasAlpha, run.input.bytesPerSample);
        !made) {
        return failureOf(made.error(), line.input);
    }
    // What the output keeps of the input: a streamed input tells it once its header is read,
    // which comes soon after its pixel memory is made (the whole read for a file that tells it
    // only then).
    const Image* described = &run.input;
    Expected<Image> header = Image{};
    if (run.stream) {
        header = run.stream->described();
        if (!header) {
            return failureOf(header.error(), line.input);
        }
        described = &*header;
    }
    run.output.iccProfile = described->iccProfile;
    run.output.resolution = described->resolution;
    run.output.metadata = described->metadata;
    run.output.encoding = encodingFor(run.outputFormat, described->encoding); // stdout too
    applyEncodingOptions(line, run.output.encoding);

    run.bar = std::make_unique<ProgressBar>(!line.quiet, run.started);
    RunHooks filter;
    run.threads = threadCount(run.request->threads());
    filter.progress = [&bar = *run.bar, first = true](int32_t done, int32_t total) mutable {
        if (first) {
            first = false;
            stopForTest("filtering");
        }
        bar.report(done, total);
    };

    // A file is written as the rows are finished, on a thread of its own; not while a dialog may
    // sit open for long, nor to stdout, which must not see the start of an image whose run may
    // still fail. A PNG's encoder deflates on the run's threads too.
    const EncoderShare encoder = encoderThreads(run.threads, run.output.encoding);
    if (line.output != "-" && !line.dialog) {
        if (encoder.inTurns) {
            run.band.rows().takeTurns();
        }
        // A JPEG's bands and a PNG's pieces are encoded on the run's threads as they come free.
        if (Expected<void> started =
                run.band.start(line.output, run.outputFormat, run.output, run.threads);
            !started) {
            return failureOf(started.error(), line.output);
        }
        run.banded = true;
        filter.finishedRows = &run.band.rows();
        filter.threadsBeside = encoder.beside;
    }
    if (run.stream) {
        // The decoder is busy beside the run too, one of its threads.
        filter.sourceRows = &run.stream->rows();
        filter.threadsBeside += 1;
    }

    DialogFrontEnd dialog;
    if (line.dialog) {
        if (Expected<void> opened = dialog.open(dialogOptionsFor(line), viewOf(run.input));
            !opened) {
            return dialogFailureOf(opened.error(), !line.script.empty());
        }
        if (dialog.live()) {
            reportLiveWindowNotice();
        }
        filter.showDialog = true;
        filter.mainWindow = dialog.mainWindow();
        filter.display = [&dialog](FarPtr request) { dialog.display(request); };
    }

    Expected<ImageRunOutcome> outcome =
        filterPixels(run.module, viewOf(run.input), viewOf(run.output), *run.request, filter);
    if (run.stream) {
        // A read that failed fails the run, even where every row it gave was sampled.
        std::vector<std::string> warnings;
        Expected<Image> read = run.stream->finish(warnings);
        if (!read) {
            return failureOf(read.error(), line.input);
        }
        for (const std::string& warning : warnings) {
            reportWarning(line.input + ": " + warning);
        }
        run.input = std::move(*read);
        if (!run.stream->describedAsRead()) {
            // decodesInRows() streams no file with metadata after its pixels: never write an
            // output that would lack it.
            return {line.input + ": its metadata changed while it was read; nothing written"};
        }
    }
    if (!outcome) {
        return failureOf(outcome.error());
    }
    run.outcome = *outcome;
    run.bar->encoding();
    unloadModule(run.module);
    const bool live = dialog.live();
    if (Expected<void> closed = dialog.close(); !closed) {
        return {(live ? "" : "--script: ") + closed.error().message + "; nothing written"};
    }
    // The dialog's Cancel is the user's answer, not an interruption: exit 1, not 130.
    if (run.outcome.filter.result == RESULT_CANCELLED) {
        return {"cancelled; nothing written"};
    }
    if (Expected<void> result = moduleResult(run.module.name, run.outcome.filter.result); !result) {
        Failure failure = failureOf(result.error());
        failure.message += "; nothing written";
        return failure;
    }
    return {};
}

void reportTiming(const ApplyRun& run) {
    const double seconds = run.outcome.filter.continueSeconds;
    const Rect16& selection = run.request->selection();
    double megapixels =
        double(selection.bottom - selection.top) * double(selection.right - selection.left) / 1e6;
    std::fprintf(stderr,
                 "zedova: timing: filter core %.1f MP/s (%.2f MP in %.3f s: module %.3f s, "
                 "host resampling %.3f s); whole filter step %.3f s on %d threads\n",
                 megapixels / seconds, megapixels, seconds, seconds - run.outcome.resampleSeconds,
                 run.outcome.resampleSeconds, run.outcome.seconds, run.threads);
}

// The output, then the parameters the run leaves to keep.
Failure writeOutput(const CommandLine& line, ApplyRun& run) {
    run.input = Image{}; // the output alone is needed from here on
    run.stream.reset();
    if (line.output == "-" && !run.banded) {
        if (std::string error = writeImageToStdout(run.output, run.outputFormat); !error.empty()) {
            return {line.output + ": " + error};
        }
    } else if (Expected<void> written = run.banded
                                            ? run.band.finish()
                                            : writeImage(line.output, run.output, run.threads);
               !written) {
        return failureOf(written.error(), line.output);
    }
    run.bar->finish();
    if (line.timing) {
        reportTiming(run);
    }
    // Only the dialog's OK keeps values.
    const std::optional<ParameterRecord>& record = run.outcome.filter.record;
    if (line.dialog && !run.kept.path.empty() && record) {
        if (Expected<void> saved = saveParameters(run.kept.path, *record); !saved) {
            reportWarning(run.kept.path +
                          ": cannot keep the parameters: " + describe(saved.error()));
        }
    }
    return {};
}

} // namespace

int runApply(const CommandLine& line) {
    ApplyRun run;
    for (auto step : {readInput, checkTheRequest, loadTheModule, filterImage, writeOutput}) {
        if (Failure failure = step(line, run)) {
            if (run.bar) {
                run.bar->finish(); // the message goes on a line of its own
            }
            return reportError(failure.message +
                                   (failure.status == EXIT_USAGE ? " (see zedova help apply)" : ""),
                               failure.status);
        }
    }
    return 0;
}

} // namespace core
