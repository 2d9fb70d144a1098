program Control;
type TColour = (Red, Green, Blue);
var i, j, n: Integer; s: String; k: TColour; c: Char;
function Loud(Answer: Boolean): Boolean; begin WriteLn('asked'); Result := Answer; end;
function Kind(n: Integer): String;
begin
  case n of
    0: Result := 'zero';
    1, 3, 5..7: Result := 'listed';
    -9..-1: begin Result := 'negative'; end;
    1000: ;
  else
    Result := 'other'; Result := Result + '!';
  end;
end;
begin
  for i := 1 to 3 do for j := 3 downto i do begin
    if j = 2 then Continue; if i = 3 then Break; WriteLn(i * 10 + j);
  end;
  for i := 2 to 1 do WriteLn('never');
  n := 2; for i := 1 to n do begin n := 10; WriteLn(i); end;
  for i := MaxInt - 1 to MaxInt do WriteLn(i);
  n := 0; while n < 10 do begin Inc(n, 3); if n = 6 then Continue; WriteLn(n); end;
  repeat Dec(n, 5); if n > 0 then Continue; WriteLn('last') until n < 0;
  if n > 0 then if n > 1 then WriteLn('a') else WriteLn('b');
  if n = 1 then WriteLn('one') else if n = -3 then WriteLn('minus three') else WriteLn('else');
  if Loud(False) and Loud(True) then else if Loud(True) or Loud(True) then WriteLn('short');
  WriteLn(Kind(0) + Kind(6) + Kind(-2) + Kind(2));
  for k := Low(TColour) to High(TColour) do case k of Red: WriteLn('r'); Green..Blue: WriteLn(Ord(k)) end;
  for c := 'x' to 'z' do s := s + c;
  WriteLn(s);
  if s <> '' then Exit;
  WriteLn('never');
end.
