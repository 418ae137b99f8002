// Every setting of the suite: section, key, type, default, range, and the rule for values out
// of range (Clamp: nearest end; UseDefault: the default). Read and write them through
// pelmar::Settings (settings.h).
#pragma once

#include "pelmar/platform/setting_types.h"

namespace pelmar::setting {

using enum OutOfRange;

// ---- The product key (registry.ini, [Software\Pelmar]) ----
inline constexpr std::string_view kProductKey = "Software\\Pelmar";
// 0: Russian texts; anything else: English.
inline constexpr IntSetting Language{kProductKey, "Language", 0, INT_MIN, INT_MAX, Clamp, 1,
                                     Store::Registry};
// "dd.mm.yyyy" or "mm-dd-yyyy"; read in lower case.
inline constexpr TextSetting DateFormat{kProductKey, "DateFormat", "dd.mm.yyyy", 20,
                                        Store::Registry};
inline constexpr IntSetting EnableAM{kProductKey, "EnableAM", 0, 0, 1, UseDefault, 1,
                                     Store::Registry};
// The remote-control PIN lives only as a salted hash in the secrets file (Settings::setPin).
inline constexpr std::string_view kPinKey = "AMPinCode";

// ---- [MODEM] ----
inline constexpr std::string_view kModem = "MODEM";
inline constexpr IntSetting TAPICOM{kModem, "TAPICOM", 0, 0, 1, UseDefault};
inline constexpr IntSetting ComPort{kModem, "ComPort", 1, 1, 10, UseDefault};
inline constexpr IntSetting TAPIDevice{kModem, "TAPIDevice", 0, 0, INT_MAX, UseDefault};
inline constexpr TextSetting TAPIDeviceName{kModem, "TAPIDeviceName", "", 79};
// 0 would mean "never answer" to a serial modem and is never reached by a ring count: 1..255.
inline constexpr IntSetting WaitCalls{kModem, "WaitCalls", 1, 1, 255, Clamp};
inline constexpr IntSetting TonePulse{kModem, "TonePulse", 1, 0, 1, UseDefault};
inline constexpr IntSetting ConnectTries{kModem, "ConnectTries", 1, 0, 255, Clamp};
inline constexpr IntSetting ConnectTries1{kModem, "ConnectTries1", 1, 0, 255, Clamp};
inline constexpr IntSetting ConnectTries2{kModem, "ConnectTries2", 1, 0, 255, Clamp};
inline constexpr IntSetting SecBeforeNext{kModem, "SecBeforeNext", 0, 0, 600, Clamp};
// Seconds a modem waits for the far end to answer after dialling (its S7): a fax machine
// answers after several rings, so the default is the top of the range; 0 leaves S7 to the
// modem.
inline constexpr IntSetting HangUpIn{kModem, "HangUpIn", 58, 0, 58, Clamp};
// Above 31 the playback gain would overflow the sample scaling.
inline constexpr IntSetting SoundVol{kModem, "SoundVol", 12, 0, 31, Clamp};
inline constexpr int kFaxSpeeds[] = {0, 2400, 4800, 7200, 9600, 12000, 14400};
inline constexpr ChoiceSetting MaxFaxSpeed{kModem, "MaxFaxSpeed", 0, kFaxSpeeds};
inline constexpr IntSetting MultipageAsOne{kModem, "MultipageAsOne", 0, 0, 1, UseDefault};
inline constexpr TextSetting ModemResetCmd{kModem, "ModemResetCmd", "AT&F", 79};
inline constexpr FlagSetting ARMOn{kModem, "ARMOn", false};
inline constexpr MomentSetting AnswerPeriodBegin{kModem, "GetBDate", "GetBTime"};
inline constexpr MomentSetting AnswerPeriodEnd{kModem, "GetEDate", "GetETime"};
// The moment new items are counted from: set when automatic answering is switched on from the
// answering machine form; "0" once the console has shown "NEW: " + the count after a call.
// Apart from the answering period's begin, which the scheduler and the period still need.
inline constexpr MomentSetting NewItemsFrom{kModem, "NewItemsDate", "NewItemsTime"};
inline constexpr IntSetting GetUseVoice{kModem, "GetUseVoice", 1, 0, 1, UseDefault};
inline constexpr IntSetting HighQualityOn{kModem, "HighQualityOn", 0, 0, 1, UseDefault};
inline constexpr IntSetting SpeakerphoneOn{kModem, "SpeakerphoneOn", 0, 0, 1, UseDefault};
inline constexpr IntSetting SPVolume{kModem, "SPVolume", 128, 0, 255, Clamp};
inline constexpr IntSetting SMVolume{kModem, "SMVolume", 128, 0, 255, Clamp};

// ---- [COMMON] ----
inline constexpr std::string_view kCommon = "COMMON";
inline constexpr IntSetting ShowPWindow{kCommon, "ShowPWindow", 0, 0, 1, UseDefault};
inline constexpr IntSetting FaxDocFormat{kCommon, "FaxDocFormat", 0, 0, 1, UseDefault};
inline constexpr IntSetting RecPlayDirection{kCommon, "RecPlayDirection", 0, 0, 1, UseDefault};
// The ALSA device the sound card plays and records on; empty: ALSA's default.
inline constexpr TextSetting SoundDevice{kCommon, "SoundDevice", "", 79};
inline constexpr TextSetting CityCode{kCommon, "CityCode", "", 79};
inline constexpr TextSetting CountryCode{kCommon, "CountryCode", "USA (1)", 79};
inline constexpr TextSetting FaxNumber{kCommon, "FaxNumber", "", 79};
inline constexpr TextSetting Sender{kCommon, "Sender", "", 79};
inline constexpr TextSetting NDD{kCommon, "NDD", "", 29};
inline constexpr TextSetting IDD{kCommon, "IDD", "", 29};
inline constexpr IntSetting FlagUseCard{kCommon, "FlagUseCard", 0, 0, 1, UseDefault};
inline constexpr TextSetting PhoneCardName{kCommon, "PhoneCardName", "", 254};
inline constexpr SecretSetting CN{kCommon, "CN", Scrambling::RunningXor};
inline constexpr TextSetting CLR{kCommon, "CLR", "G", 79};
inline constexpr TextSetting CLDR{kCommon, "CLDR", "FG", 79};
inline constexpr TextSetting CIR{kCommon, "CIR", "EFG", 79};
inline constexpr IntSetting VRecTime{kCommon, "VRecTime", 0, 0, 600, Clamp};
inline constexpr IntSetting PlaySound{kCommon, "PlaySound", 1, 0, 1, UseDefault};
inline constexpr IntSetting CallerID{kCommon, "CallerID", 1, 0, 1, UseDefault};
// A huge digit count would make the caller-ID placeholder huge.
inline constexpr IntSetting NumDigits{kCommon, "NumDigits", 6, 1, 15, Clamp};
inline constexpr IntSetting CIDRqDelay{kCommon, "CIDRqDelay", 550, 0, 1000, Clamp, 10};
inline constexpr IntSetting TV{kCommon, "TV", 32, 0, 255, Clamp};
// One default for both programs and both languages: the greeting of the current language.
inline constexpr PathSetting GetRspFile{kCommon, "GetRspFile", "\\Tonel\\Msg1.wav",
                                        "\\Tonel\\Msg1E.wav"};
inline constexpr PathSetting TonelRspFile{kCommon, "TonelRspFile", "\\Tonel\\Msg2.wav",
                                          "\\Tonel\\Msg2E.wav"};
// Wave format tags: PCM, A-law, u-law, IMA ADPCM, GSM 6.10.
inline constexpr int kWaveFormats[] = {1, 6, 7, 17, 49};
inline constexpr ChoiceSetting OutWavFormat{kCommon, "OutWavFormat", 17, kWaveFormats};
inline constexpr IntSetting DeleteOldFile{kCommon, "DeleteOldFile", 0, 0, 1, UseDefault};
// 1 lets the programs switch the computer off (systemctl poweroff); 0, the default, refuses.
inline constexpr IntSetting PowerOffAllowed{kCommon, "PowerOffAllowed", 0, 0, 1, UseDefault};
inline constexpr PathSetting OFPath{kCommon, "OFPath", "\\OutBox", ""};
inline constexpr PathSetting SFPath{kCommon, "SFPath", "\\OutBox", ""};
inline constexpr PathSetting LFPath{kCommon, "LFPath", "\\OutBox", ""};
inline constexpr PathSetting AMTFPath{kCommon, "AMTFPath", "\\OutBox", ""};
inline constexpr IntSetting ATDoNotClearNew{kCommon, "ATDoNotClearNew", 0, 0, 1, UseDefault};
inline constexpr IntSetting LastSection{kCommon, "LastSection", 0, 0, 99, UseDefault};
inline constexpr IntSetting LogRange{kCommon, "LogRange", 0, 0, INT_MAX, UseDefault};
inline constexpr PathSetting LogAttachPath{kCommon, "LogAttachPath", "", ""};

// ---- [EMAIL] ----
inline constexpr std::string_view kEmail = "EMAIL";
inline constexpr TextSetting SMTPServer{kEmail, "SMTPServer", "", 79};
inline constexpr TextSetting MailSender{kEmail, "Sender", "", 79};
inline constexpr TextSetting Recipient{kEmail, "Recipient", "", 49};
inline constexpr TextSetting POP3Server{kEmail, "POP3Server", "", 79};
inline constexpr TextSetting User{kEmail, "User", "", 79};
inline constexpr SecretSetting PW{kEmail, "PW", Scrambling::PositionMask};
inline constexpr TextSetting FaxSubject{kEmail, "FaxSubject", "pelmar: fax", 79};
// The mail account's transport: "tls" (implicit), "starttls" or "plain"; plain only to this
// computer and only when AllowPlainLoopback is 1.
inline constexpr IntSetting POP3Port{kEmail, "POP3Port", 995, 1, 65535, UseDefault};
inline constexpr TextSetting POP3Security{kEmail, "POP3Security", "tls", 15};
inline constexpr IntSetting SMTPPort{kEmail, "SMTPPort", 587, 1, 65535, UseDefault};
inline constexpr TextSetting SMTPSecurity{kEmail, "SMTPSecurity", "starttls", 15};
inline constexpr TextSetting SMTPUser{kEmail, "SMTPUser", "", 79};
inline constexpr SecretSetting SMTPPW{kEmail, "SMTPPW", Scrambling::PositionMask};
inline constexpr IntSetting AllowPlainLoopback{kEmail, "AllowPlainLoopback", 0, 0, 1, UseDefault};
// "mime" (the default) or "uuencode" (the attachment inline, for old installations).
inline constexpr TextSetting AttachmentEncoding{kEmail, "AttachmentEncoding", "mime", 15};
// Certificates of the authorities trusted for mail servers; empty: the system's.
inline constexpr TextSetting CAFile{kEmail, "CAFile", "", 1023};

// ---- [SERVER] ----
inline constexpr std::string_view kServer = "SERVER";
inline constexpr IntSetting ADServerOn{kServer, "ADServerOn", 0, 0, 1, UseDefault};
inline constexpr TextSetting DUPConnectionName{kServer, "DUPConnectionName", "", 79};
// Index into 5 min, 10 min, 30 min, 1 h, 2 h, 3 h, 6 h, 12 h, 24 h.
inline constexpr IntSetting CheckConnectionTime{kServer, "CheckConnectionTime", 0, 0, 8,
                                                UseDefault};
inline constexpr MomentSetting ServerBegin{kServer, "CheckConnectionBeginDate",
                                           "CheckConnectionBeginTime"};
inline constexpr MomentSetting ServerNextCheck{kServer, "CheckConnectionCheckDate",
                                               "CheckConnectionCheckTime"};
// Limits on faxing out mail: per cycle, per rule and day, and pages of one fax.
inline constexpr IntSetting MaxFaxesPerCycle{kServer, "MaxFaxesPerCycle", 5, 0, 1000, UseDefault};
inline constexpr IntSetting MaxFaxesPerDay{kServer, "MaxFaxesPerDay", 20, 0, 10000, UseDefault};
inline constexpr IntSetting MaxFaxPages{kServer, "MaxFaxPages", 30, 1, 10000, UseDefault};
// When set, a mailed fax also needs "Authentication-Results: <this id>; dmarc=pass".
inline constexpr TextSetting TrustedAuthServId{kServer, "TrustedAuthServId", "", 255};

// ---- [WINDOW] (twips; missing: the program centres the window) ----
inline constexpr std::string_view kWindow = "WINDOW";
inline constexpr PositionSetting WinX{kWindow, "WinX"};
inline constexpr PositionSetting WinY{kWindow, "WinY"};
inline constexpr PositionSetting PBWinX{kWindow, "PBWinX"};
inline constexpr PositionSetting PBWinY{kWindow, "PBWinY"};
inline constexpr PositionSetting JX{kWindow, "JX"};
inline constexpr PositionSetting JY{kWindow, "JY"};
inline constexpr PositionSetting JWidth{kWindow, "JWidth"};
inline constexpr PositionSetting JHeight{kWindow, "JHeight"};
inline constexpr IntSetting JState{kWindow, "JState", 0, 0, 2, UseDefault};
inline constexpr IntSetting TX{kWindow, "TX", 200};
inline constexpr IntSetting TY{kWindow, "TY", 200};

// ---- [VIEWER] (the document editor) ----
inline constexpr std::string_view kViewer = "VIEWER";
inline constexpr IntSetting ViewerWinX{kViewer, "WinX", 500};
inline constexpr IntSetting ViewerWinY{kViewer, "WinY", 500};
inline constexpr IntSetting ViewerWinWidth{kViewer, "WinWidth", 8000, 0, INT_MAX, UseDefault};
inline constexpr IntSetting ViewerWinHeight{kViewer, "WinHeight", 5000, 0, INT_MAX, UseDefault};
inline constexpr IntSetting ViewerWinState{kViewer, "WinState", 0, 0, 2, UseDefault};
inline constexpr FlagSetting ToolBar{kViewer, "ToolBar", true};
inline constexpr FlagSetting StatusBar{kViewer, "StatusBar", true};
inline constexpr FlagSetting NavPan{kViewer, "NavPan", true};
inline constexpr FlagSetting DrawPan{kViewer, "DrawPan", true};
inline constexpr IntSetting NavPanWid{kViewer, "NavPanWid", 120, 0, INT_MAX, UseDefault};

// ---- [SCANNER] (the scanning program) ----
inline constexpr std::string_view kScanner = "SCANNER";
// The SANE name of the chosen scanner ("plustek:libusb:001:004"), and its vendor and model,
// which find it again when a USB name changes after replugging.
inline constexpr TextSetting ScannerDevice{kScanner, "Device", "", 255};
inline constexpr TextSetting ScannerModel{kScanner, "DeviceModel", "", 255};
// "A4" (297 mm) or "Letter" (279 mm): the length of the scanned area.
inline constexpr TextSetting ScanPaperSize{kScanner, "PaperSize", "A4", 15};
// Grey levels below this are black.
inline constexpr IntSetting ScanThreshold{kScanner, "Threshold", 128, 1, 254, Clamp};
// 0: plain threshold; 1: error diffusion (keeps photographs and grey areas readable).
inline constexpr IntSetting ScanHalftone{kScanner, "Halftone", 0, 0, 1, UseDefault};

// ---- [APPDIRS] ----
inline constexpr TextSetting ExcelPath{"APPDIRS", "ExcelPath", "Nothing", 0};

}  // namespace pelmar::setting
