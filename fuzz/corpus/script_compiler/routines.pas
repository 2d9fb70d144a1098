program Routines;
var a, b: Integer; s: String;
  package, Default, Date, Input, Output, Registry: Integer;
function IsOdd(n: Integer): Boolean; forward;
function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1); end;
function IsOdd(n: Integer): Boolean; begin IsOdd := (n <> 0) and IsEven(n - 1); end;
function Factorial(n: Integer): Int64; begin if n < 2 then Exit(1); Result := n * Factorial(n - 1); end;
procedure Swap(var x, y: Integer); var t: Integer; begin t := x; x := y; y := t; end;
procedure Twice(var x, y: Integer); begin Swap(x, y); Inc(x); Inc(y); end;
procedure Split(const Text: String; out Head: String; Count: Integer = 2);
begin WriteLn('[' + Head + ']'); Head := Copy(Text, 1, Count); Count := 0; end;
function Sum(const Values: array of Integer): Integer;
var i: Integer;
begin Result := 0; for i := Low(Values) to High(Values) do Result := Result + Values[i]; end;
function Next(): Integer;
const Step = 10;
var a: Integer;
begin a := Step; b := b + a; Result := b; Exit; Result := 0; end;
var Three: array[5..7] of Integer = (1, 2, 3);
begin
  WriteLn(IsEven(10)); WriteLn(Factorial(20));
  a := 1; b := 2; Swap(a, b); WriteLn(a * 10 + b); Twice(a, a); WriteLn(a);
  s := 'old'; Split('abcdef', s); WriteLn(s); Split('abcdef', s, 4); WriteLn(s);
  WriteLn(Sum([4, 5, a])); WriteLn(Sum([])); WriteLn(Sum(Three));
  Next; WriteLn(Next()); WriteLn(a);
  package := 1; Default := 2; Date := 3; Input := 4; Output := 5; Registry := 6;
  WriteLn(package + Default + Date + Input + Output + Registry);
end.
