// Protocol between the front end Orvane and the tool OrvaneC: status codes,
// notification ids and phase values. Both programs include this file.
#ifndef ORVANE_SHARED_PROTOCOL_H
#define ORVANE_SHARED_PROTOCOL_H

enum StatusCode {
  STATUS_COMPLETED = 0,
  STATUS_BAD_PARAMETER = 1,
  STATUS_NO_OPTION_FILE = 2,
  STATUS_NO_SOURCE = 3,
  STATUS_NO_FOLDER = 4,
  STATUS_BAD_ANGLE = 5,
  STATUS_ENCRYPTED = 6,
  STATUS_CANT_READ = 8,
  STATUS_CANT_WRITE = 9,
  STATUS_ERROR = 10,
  STATUS_SIGNED = 11,  // signed or certified: no output could keep the signatures valid
  STATUS_BREAK = 100,
  // front end only: outcomes of a drop run that never come from the tool
  STATUS_NOT_PDF = 20,
  STATUS_NO_TOOL = 30,
  STATUS_NO_OPTION_WRITE = -1
};

// WM_COMMAND ids sent by the tool to the front end's window
enum NotifyId {
  NOTIFY_PROGRESS = 3010,
  NOTIFY_DONE = 3020,
  NOTIFY_MARK = 3030,
  NOTIFY_PHASE = 3040,
  // once per file, after its pages are chosen and before the output is written:
  NOTIFY_PAGE_COUNT = 3050,  // the pages of the document
  NOTIFY_TURNED = 3060,      // the pages whose rotation the output changes
  // after an upright run (/u), once per file with NOTIFY_TURNED: the chosen
  // pages left as they were because their text did not tell which way is up
  NOTIFY_UNDECIDED = 3070
};

enum PhaseValue {
  PHASE_READING = 1,
  PHASE_ANALYZING = 2,
  PHASE_CREATING = 3
};

// The option file is "<handle>-TMP" and the stop file "stop", both in the
// tool's working folder: the front end gives every one of its runs a folder
// of its own in the user's temporary folder. An option file that begins with
// a UTF-8 byte order mark is UTF-8 (the front end writes them so), one
// without it is in the system's code page.
#define OPTION_FILE_SUFFIX "-TMP"
#define STOP_FILE_NAME "stop"

#define ORVANE_TOOL_NAME "OrvaneC"
#define ORVANE_VERSION_TEXT "Ver 0.80"

#endif
