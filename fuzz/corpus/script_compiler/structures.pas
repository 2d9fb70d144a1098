program Structures;
type
  TDay = (Mon, Tue, Wed, Thu);
  TDays = set of TDay;
  TPoint = record X, Y: Integer end;
  TShape = record Name: String; Corners: array[1..2] of TPoint; end;
  TRow = array of Integer;
const
  Names: array[TDay] of String = ('mo', 'tu', 'we', 'th');
  Origin: TPoint = (X: 3; Y: 4);
  Digits = ['0'..'9'];
var p, q: TShape; r, s: TRow; grid: array of array of Integer; m: array[0..1, 'a'..'b'] of Integer;
  days: TDays; d: TDay; shapes, more: array of TShape; n: 1..10;
function Moved(Point: TPoint): TPoint; begin Inc(Point.X, 10); Result := Point; end;
procedure Reset(var Point: TPoint); begin p := q; Point.Y := -1; end;
begin
  p.Name := 'p'; p.Corners[1] := Origin; q := p; q.Corners[1].X := 9; WriteLn(p.Corners[1].X);
  WriteLn(Moved(p.Corners[1]).X); WriteLn(p.Corners[1].X);
  Reset(p.Corners[1]); WriteLn(p.Corners[1].X * p.Corners[1].Y);
  with p, Corners[2] do begin Name := 'with'; X := 5; Y := X + 1; end; WriteLn(p.Name + IntToStr(p.Corners[2].Y));
  SetLength(r, 3); r[2] := 7; s := r; s[0] := 1; WriteLn(r[0]);
  SetLength(s, 4); s[0] := 2; WriteLn(r[0]); WriteLn(s[2]); WriteLn(High(s));
  s := Copy(r, 1, 5); s[1] := 8; WriteLn(Length(s)); WriteLn(r[2]); r := nil; WriteLn(High(r)); WriteLn(r = nil);
  SetLength(grid, 2, 3); grid[1][2] := 4; grid[0, 2] := 5; WriteLn(grid[1, 2] * grid[0][2]);
  m[1, 'b'] := 6; WriteLn(m[1]['b'] + Length(m));
  SetLength(shapes, 2); shapes[0].Name := 'a'; more := Copy(shapes); more[0].Name := 'b'; WriteLn(shapes[0].Name + shapes[1].Name);
  days := [Mon, Wed..Thu]; Exclude(days, Thu); Include(days, Tue); days := days - [Mon];
  for d := Mon to Thu do if d in days then WriteLn(Names[d]);
  WriteLn(days * [Tue, Thu] = [Tue]); WriteLn(days <= days + [Mon]); WriteLn(days >= [Mon]); WriteLn(days <> []);
  WriteLn('5' in Digits); WriteLn('x' in Digits + ['a'..'f']); n := 4; WriteLn(n in [1, n..7]);
  WriteLn(Names[TDay(2)] + Names[Succ(Mon)]); WriteLn(High(n));
end.
