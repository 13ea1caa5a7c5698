// "-" as the source (standard input) and as the output (standard output):
// both go through files of a private temporary folder, since a PDF is read
// from its end and written before its place is known.
#ifndef ORVANE_DRIVER_STANDARD_STREAMS_H
#define ORVANE_DRIVER_STANDARD_STREAMS_H

#include "platform/path_text.h"

// "-" where the platform takes it for a standard stream.
bool isStandardStreamName(const char* text);

// The run's files for the standard streams; removed, with their folder, at the end.
struct StreamFiles {
  char folder[kPathBufferSize] = "";
  char input[kPathBufferSize] = "";
  char output[kPathBufferSize] = "";

  StreamFiles() = default;
  StreamFiles(const StreamFiles&) = delete;
  StreamFiles& operator=(const StreamFiles&) = delete;
  ~StreamFiles();
};

// Standard input into files->input; a status code (STATUS_CANT_READ when it
// can't be read or kept).
int takeStandardInput(StreamFiles* files);
// A path for an output that goes to standard output; false when none can be made.
bool prepareStandardOutput(StreamFiles* files);
// The finished output to standard output: a status code.
int sendStandardOutput(StreamFiles* files);

#endif
