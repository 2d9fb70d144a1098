PROGRAM Strings1;
{ one comment } (* another { *) // and a third
const Greeting = 'it''s'#32#$41 + 'b';
var s, t: String; c: Char; i: Integer;
BEGIN
  WRITELN(greeting); WriteLn(Length(Greeting));
  s := 'Hello'; t := s; t[1] := 'J'; WriteLn(s + ' ' + t);
  s := s + s + '.'; WriteLn(s); s := 'x' + s; WriteLn(s);
  WriteLn(Copy(s, 2, 3) + '|' + Copy(s, 0, 2) + '|' + Copy(s, 10, 99) + '|' + Copy(s, 99, 1) + '|' + Copy(s, 7));
  WriteLn(Pos('llo', s)); WriteLn(Pos('z', s)); WriteLn(Pos('', s)); WriteLn(PosEx('llo', s, 5));
  Delete(s, 1, 6); Delete(s, 40, 1); Insert('--', s, 3); Insert('>', s, 99); Insert(s, s, 1); WriteLn(s);
  SetLength(s, 4); WriteLn(s);
  c := 'a'; Inc(c, 2); WriteLn(c + Chr(Ord(c) + 1) + UpCase(c)); WriteLn(Ord(#200));
  WriteLn('abc' < 'abd'); WriteLn('b' > 'abc'); WriteLn(#200 > 'z'); t := #200'a'; WriteLn(t > 'za'); WriteLn(c = 'c');
  WriteLn('[' + Trim(#9' a b '#13#10) + TrimLeft(' c ') + TrimRight(' d ') + ']');
  WriteLn(UpperCase('aBc') + LowerCase('aBc') + StringOfChar('=', 3) + LeftStr('abc', 2) + RightStr('abc', 5));
  WriteLn(CompareStr('a', 'B') > 0); WriteLn(CompareText('a', 'B') < 0); WriteLn(SameText('Ab', 'aB'));
  WriteLn(QuotedStr('it''s') + AnsiQuotedStr('a"b', '"') + AnsiDequotedStr('"a""b"', '"') + AnsiDequotedStr('ab', '"'));
  WriteLn(LastDelimiter('.,', 'a.b,c')); WriteLn(IsDelimiter('.,', 'a.b', 2)); WriteLn(Concat('a', 'bc', c));
  WriteLn(ExtractFilePath('/a/b.txt') + '|' + ExtractFileName('c:\a\b.txt'));
  t := ''; for i := Length(s) downto 1 do t := t + s[i]; WriteLn(t);
END. Nothing is read after the dot: '
