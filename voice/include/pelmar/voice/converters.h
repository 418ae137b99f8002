// The voice library's file converters: wave files to wave files, wave files to modem streams,
// and headerless modem streams back to wave files.
//
// Results. Most converters give kDone (10) on success and otherwise one of kNotRiff (1, the
// source does not start with "RIFF"), kFormatRejected (2, format tag not accepted),
// kRateOrBits (3, rate not 8000, or wrong bits per sample or block layout) or kFailed (0, file,
// size limit, memory or write failure, or nothing to convert). The exceptions, kept because
// the console relies on them, are `ChkFormat` (the tag or 0), `MakeDump` (1 success,
// 2 not tag 1, 0 otherwise) and `MakePlayFile` (1 success, 0 failure).
#pragma once

#include <filesystem>

namespace pelmar::voice {

enum ConvertResult : int {
    kFailed = 0,
    kNotRiff = 1,
    kFormatRejected = 2,
    kRateOrBits = 3,
    kDone = 10,
};

using std::filesystem::path;

// The format tag (1, 6, 7, 17 or 49) of a sound file fit for playing, else 0.
int ChkFormat(const path& source);

// 8-bit wave file (1, 6, 7) to another of those three; a source already in the target format
// gives kFailed.
int AULawToAULaw(const path& source, const path& target, int targetTag);
// 8-bit wave file to an IMA ADPCM wave file.
int AULawToDVI(const path& source, const path& target);
// IMA ADPCM wave file to an 8-bit wave file (1, 6, 7).
int DVIToAULaw(const path& source, const path& target, int targetTag);
// Wave file 1, 6, 7 or 17 to a GSM 06.10 wave file, two frames to a 65-byte block; samples
// that do not fill a block are dropped (a source of fewer than 320 samples gives a file without
// blocks).
int AnyToW49(const path& source, const path& target);
// GSM 06.10 wave file to tag 1, 6, 7 or 17.
int W49ToAny(const path& source, const path& target, int targetTag);

// Headerless G.721 stream to an 8-bit wave file (1, 6 or 7); kDone or kFailed.
int G721ToAULaw(const path& source, const path& target, int targetTag);
// Headerless stream to an 8-bit PCM wave file: flag 0 G.721, otherwise the four-bit step-table
// codec; kDone or kFailed.
int G721ToPCM(const path& source, const path& target, int flag);
// 8-bit wave file to a DLE-shielded stream: flag 0 G.721 (type 8), otherwise the four-bit
// step-table codec (type 9); samples scaled by gain/31.
int AULawToG721(const path& source, const path& target, int flag, int gain);
// PCM 8-bit wave file to a DLE-shielded adaptive delta stream of 2 or 3 bits a code.
int PCMToZ(const path& source, const path& target, int bits, int gain);

// Wave file 1, 6, 7 or 49 (or a headerless file) to a DLE-shielded modem stream of the same
// kind. At gain 12 the data is copied as it is; a headerless file has no format and is only
// ever copied. kDone or kFailed.
int POutput(const path& source, const path& target, int gain);
// Wave file 1, 6, 7 or 17 to one DLE-shielded IMA block for a modem (type 17); at least 256
// samples are needed. The third argument is not used. kDone or kFailed.
int DOutput(const path& source, const path& target, int unused, int gain);

// The data of a PCM 8-bit 8000 Hz wave file to a headerless file: 1 success, 2 not tag 1,
// 0 otherwise.
int MakeDump(const path& source, const path& target);
// Joins the headerless 8-bit pieces "~<n>.bin" of the data folder's work folder for n from
// first to last (missing pieces skipped), converts them to the stream type with the gain and
// writes "~wav.bin" there, DLE-shielded: 1 success, 0 failure.
int MakePlayFile(const path& dataFolder, int first, int last, int streamType, int gain);

}  // namespace pelmar::voice
