program Variants1;
var v, w: Variant; i: Integer; s: String; d: Double; b: Boolean;
begin
  WriteLn(VarIsEmpty(v)); s := v; i := v; WriteLn('[' + s + ']' + IntToStr(i));
  v := '12'; w := 3; i := v; WriteLn(i); s := v + w; WriteLn(s); s := v + '3'; WriteLn(s); s := v * w; WriteLn(s);
  s := w / 2; WriteLn(s); s := v div w; WriteLn(s); s := -w; WriteLn(s);
  b := v > w; WriteLn(b); b := v < '3'; WriteLn(b); b := v = 12; WriteLn(b);
  v := 2.5; i := v; WriteLn(i); d := v * 2; WriteLn(FloatToStr(d)); WriteLn(VarType(v) = varDouble);
  v := True; s := v; WriteLn(s); if v and (i = 2) then WriteLn('true'); b := not v; WriteLn(b);
  v := Null; WriteLn(VarIsNull(v + 1)); b := v = Null; WriteLn(b); b := w <> Null; WriteLn(b); WriteLn('[' + VarToStr(v) + ']');
  try i := v; except WriteLn('null'); end;
  v := 'abc'; try i := v; except WriteLn('no number'); end; WriteLn(VarIsStr(v));
  v := EncodeDate(2024, 2, 28); WriteLn(VarType(v) = varDate); WriteLn(FormatDateTime('yyyymmdd', v + 2));
end.
