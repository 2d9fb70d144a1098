program Dates;
var t: TDateTime; y, m, d, h, n, s, ms: Word;
begin
  t := EncodeDate(2024, 1, 31) + EncodeTime(13, 5, 9, 7); WriteLn(Trunc(t));
  WriteLn(FormatDateTime('yyyy-mm-dd hh:mm:ss.zzz', t)); WriteLn(FormatDateTime('ddd, d mmmm yy "at" h.nn', t));
  DecodeDate(IncMonth(t, 1), y, m, d); DecodeTime(t, h, n, s, ms); WriteLn(Format('%d %d %d %d %d %d %d', [y, m, d, h, n, s, ms]));
  WriteLn(DayOfWeek(t)); WriteLn(IsLeapYear(1900)); WriteLn(IsLeapYear(2000)); WriteLn(TryEncodeDate(2023, 2, 29, t));
  t := EncodeDate(2024, 1, 31) + 0.5; ReplaceDate(t, EncodeDate(1999, 12, 31)); WriteLn(FormatDateTime('yymmddhhnn', t));
  ReplaceTime(t, StrToTime('06:30')); WriteLn(TimeToStr(t)); WriteLn(DateTimeToUnix(t));
  WriteLn(FormatDateTime('yyyy hh', UnixToDateTime(86400 * 365 + 3600)));
  try EncodeDate(2023, 13, 1); except on E: EConvertError do WriteLn('no date'); end;
end.
