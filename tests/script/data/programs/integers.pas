program Integers;
const Big = 5000000000; Mask = $FF; Twice = Mask * 2 + Ord('A');
var i, j: Integer; b: Byte; w: Word; s: ShortInt; c: Cardinal; l: Int64;
begin
  WriteLn(1 + 2 * 3 - 4 div 3); WriteLn(-7 div 2); WriteLn(-7 mod 2); WriteLn(7 mod -2); WriteLn(Twice);
  WriteLn(6 and 3 or 8 xor 1); WriteLn(not 5); WriteLn(1 shl 4 + 1); WriteLn(- 2 * - 3);
  i := -16; i := i shr 2; WriteLn(i);
  i := MaxInt; i := i + 1; WriteLn(i);
  i := 300; b := i; WriteLn(b); Dec(b, 45); WriteLn(b); WriteLn(not b);
  i := -1; w := i; c := i; WriteLn(w); WriteLn(c); s := b; WriteLn(s);
  l := Big; l := l * 3; WriteLn(l); i := l; WriteLn(i); WriteLn(l shr 8);
  i := 100000; j := 100000; l := Int64(i) * j; WriteLn(l);
  WriteLn(Byte(i)); WriteLn(Abs(-i)); WriteLn(Sqr(12)); WriteLn(Min(3, 4) + Max(10, -2)); WriteLn(Odd(-3));
  WriteLn(High(Integer)); WriteLn(Low(SmallInt)); WriteLn(Succ(b)); WriteLn(Pred(0));
  WriteLn(IntToHex(255, 4)); WriteLn(IntToHex(i, 2)); WriteLn(StrToInt('$1F')); WriteLn(StrToIntDef('1x', -5));
  WriteLn(StrToInt64('-9000000000'));
  Val('123', i, j); WriteLn(i); WriteLn(j); Val('12x', i, j); WriteLn(j);
  WriteLn((1 < 2) and not (2 <= 1) or False); WriteLn(True xor True); WriteLn(False < True);
end.
