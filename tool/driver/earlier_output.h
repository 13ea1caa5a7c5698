// Whether a second PDF name that names an existing file may be replaced by
// the output: a shell that expands an unquoted "*.pdf" hands over existing
// files, and the second of them must not be lost.
#ifndef ORVANE_DRIVER_EARLIER_OUTPUT_H
#define ORVANE_DRIVER_EARLIER_OUTPUT_H

// True when outputName may become the output of sourceName: standard input
// as the source, a wildcard in either (the tool expands it), nothing or no readable regular file there,
// the source itself, or an earlier output of this tool from the same document.
bool mayBeReplacedAsOutput(const char* sourceName, const char* outputName);

// candidate was written by this tool (its /Producer) from the document of
// source (the first string of /ID is the source's, or neither has one), and
// not before it (its /ModDate is not older than the source's).
bool isEarlierOutputOf(const char* candidatePath, const char* sourcePath);

#endif
