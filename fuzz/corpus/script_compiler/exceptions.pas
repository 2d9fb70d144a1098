program Exceptions;
var i, zero: Integer;
function Guarded: Integer;
begin
  try Result := 1; Exit; finally WriteLn('left'); Result := Result + 1; end;
end;
procedure Deep(n: Integer);
begin
  try if n = 0 then raise Exception.Create('bottom'); Deep(n - 1); finally WriteLn(n); end;
end;
begin
  WriteLn(Guarded);
  try Deep(2); WriteLn('never'); except on E: Exception do WriteLn(E.ClassName + ': ' + E.Message); end;
  try WriteLn(1 div zero); except WriteLn('division'); end;
  try StrToInt('x');
  except on E: EDivByZero do WriteLn('never'); on E: EConvertError do WriteLn(E.ClassName); else WriteLn('never'); end;
  try
    try raise EConvertError.Create('inner'); except on EDivByZero do WriteLn('never'); end;
  except on E: Exception do
    try
      try WriteLn(1 mod zero); except WriteLn('nested'); end;
      raise Exception.Create(E.Message + ' again');
    except on F: Exception do WriteLn(F.Message); end;
  end;
  try try raise Exception.Create('kept'); except raise; end; except on E: Exception do WriteLn(E.Message); end;
  for i := 1 to 3 do try if i = 1 then Continue; Break; finally WriteLn(i); end;
end.
